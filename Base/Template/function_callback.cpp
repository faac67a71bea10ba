#include "Base/Template/function_callback.h"

#include "Base/Thread/DebugReport.h"
#include "Texts/TemplateTexts.h"

namespace Marrowstone::Base::Template {

function_callback::~function_callback() = default;

void function_callback::inner_bind(void*) {
  Thread::DebugReport("%s", Texts::CallbackBindWithoutObject);
}

}  // namespace Marrowstone::Base::Template
