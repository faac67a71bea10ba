#include "Base/Thread/ComInitialize.h"

#include "Base/Thread/CCriticalLock.h"
#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/ThreadLocal.h"
#include "Platform/Win32.h"

namespace Marrowstone::Base::Thread {

namespace {

// Constructed during static initialisation, so the counter registers with the thread-local
// manager before the initializer runs its initialize list and becomes a start-up instance.
CCriticalSection g_ComLock;
ThreadLocal<int> g_ComCount;

// At process exit, on the exiting thread, gives back what that thread still counts (destroyed
// before the counter and the section, which were constructed before it).
struct ComExitHook {
  ~ComExitHook() { ComUninitialize(); }
} g_ComExitHook;

}  // namespace

bool ComInitialize() {
  CCriticalLock lock(&g_ComLock);
  int* count = g_ComCount.Get();
  if (!count) {
    g_ComCount.Set(0);
    count = g_ComCount.Get();
  }
  if (*count == 0 && FAILED(CoInitialize(nullptr))) {
    g_ComCount.ReleaseCurrentThread();
    return false;
  }
  g_ComCount.Set(*count + 1);
  return true;
}

void ComUninitialize() {
  CCriticalLock lock(&g_ComLock);
  int* count = g_ComCount.Get();
  if (!count) return;
  g_ComCount.Set(*count - 1);
  if (*count <= 0) {
    CoUninitialize();
    g_ComCount.ReleaseCurrentThread();
  }
}

}  // namespace Marrowstone::Base::Thread

// Referenced by the framework's link options, so that every executable takes this object from the
// library: nothing else refers to it in a program that never calls the two functions, and the
// counter, its exit hook and the thread-local manager it registers with would then be missing.
extern "C" {
extern const int MsComCounterAnchor;
const int MsComCounterAnchor = 0;
}
