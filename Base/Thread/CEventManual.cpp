/*
 * Builds the manual-reset kind by routing both construction and Create through CreateKind with
 * TRUE.
 */
#include "Base/Thread/CEventManual.h"

namespace Marrowstone::Base::Thread {

CEventManual::CEventManual() : CEvent(ManualReset{}) {}

CEventManual::~CEventManual() = default;

HANDLE CEventManual::Create() { return CreateKind(TRUE); }

}  // namespace Marrowstone::Base::Thread
