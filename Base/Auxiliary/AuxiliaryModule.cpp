// The Auxiliary module stands at the top of the framework, yet lower modules reach it at run time:
// every diagnostic line goes to the debug output object, and the block copy asks the processor
// features for SSE. This object registers both before main, so those modules never include it.
#include "Base/Auxiliary/CCPUID.h"
#include "Base/Auxiliary/CDebugWindow.h"
#include "Base/File/BlockCopy.h"
#include "Base/Thread/DebugReport.h"

namespace Marrowstone::Base::Auxiliary {

namespace {

void OpenDebugWindow() { CDebugWindow::GetInstance(); }

void OutputToDebugWindow(const char* line) {
  // Null while the object is being built on this thread and after its end at exit: dropped.
  if (CDebugWindow* window = CDebugWindow::GetInstance()) window->Output(line);
}

bool ProcessorHasSse() {
  return (CCPUID::GetInstance().GetFeatureFlags() & CCPUID::CPU_SSE) != 0;
}

const bool g_Registered = [] {
  Thread::RegisterDebugOutput({&OpenDebugWindow, &OutputToDebugWindow});
  File::RegisterSseQuery(&ProcessorHasSse);
  return true;
}();

}  // namespace

}  // namespace Marrowstone::Base::Auxiliary

// Referenced by the framework's link options, so that every executable takes this object, and
// with it the registrations above, from the library.
extern "C" {
extern const int MsAuxiliaryModuleAnchor;
const int MsAuxiliaryModuleAnchor = 0;
}
