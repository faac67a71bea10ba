// Callback objects: a stored call with no arguments and no result, invoked through a virtual call
// operation and owned through function_callback_obj.
#pragma once

namespace Marrowstone::Base::Template {

class function_callback {
 public:
  // Performs the call.
  virtual void Invoke() = 0;
  virtual ~function_callback();
  // Re-targets the callback to another object. Callbacks without a target object (this base
  // version) report that and change nothing.
  virtual void inner_bind(void* object);
};

// The family of callbacks without result.
class function_callback_v : public function_callback {};

// Where the callbacks report misuse: the framework's diagnostic report (DebugReport), which the
// Thread module registers before main, since it stands above this module. Until then a report is
// dropped.
using CallbackReport = void (*)(const char* format, ...);
void RegisterCallbackReport(CallbackReport report);

}  // namespace Marrowstone::Base::Template
