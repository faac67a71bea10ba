// The dialog driver on Windows: thread hooks on the calling thread feed a WindowWatch
// (common/WindowWatch.h), which reads each dialog and box of the real dialog manager and plays
// the script against it.
#include <memory>

#include "common/DialogDriver.h"
#include "common/WindowWatch.h"

namespace TestSupport {

namespace {

// The watch of the RunDialogs call active on this thread. While it is set, the hook procedures
// forward every event to it; otherwise they pass events on unchanged.
thread_local WindowWatch* t_Watch = nullptr;

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  return t_Watch ? t_Watch->OnCbt(code, wParam, lParam) : CallNextHookEx(nullptr, code, wParam, lParam);
}
LRESULT CALLBACK CallWndHook(int code, WPARAM wParam, LPARAM lParam) {
  return t_Watch ? t_Watch->OnCallWnd(code, wParam, lParam)
                 : CallNextHookEx(nullptr, code, wParam, lParam);
}
LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  return t_Watch ? t_Watch->OnGetMessage(code, wParam, lParam)
                 : CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

DialogRun RunDialogs(const std::string& script, const std::function<void()>& body) {
  DialogRun run;
  auto watch = std::make_unique<WindowWatch>();
  if (!watch->Load(script, run.error)) return run;
  const DWORD thread = GetCurrentThreadId();
  // The hooks take a thread id and no module, so they see only windows of the calling thread,
  // which is where body shows its dialogs.
  HHOOK hooks[] = {SetWindowsHookExA(WH_CBT, CbtHook, nullptr, thread),
                   SetWindowsHookExA(WH_CALLWNDPROC, CallWndHook, nullptr, thread),
                   SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, nullptr, thread)};
  // If any hook fails, body never runs and run.ok stays false. The hooks that were installed are
  // still removed below.
  if (!hooks[0] || !hooks[1] || !hooks[2]) {
    run.error = "cannot hook the thread's windows (error " + std::to_string(GetLastError()) + ")";
  } else {
    // The previous watch is saved and restored, so a nested RunDialogs hands the hooks back to the
    // outer run when it ends.
    WindowWatch* previous = t_Watch;
    t_Watch = watch.get();
    body();
    t_Watch = previous;
    run.ok = watch->Session().Finish();
    run.error = watch->Session().Error();
  }
  for (HHOOK hook : hooks) {
    if (hook) UnhookWindowsHookEx(hook);
  }
  watch->DropTicks();
  // The transcript is filled in on every path, so even a failed run shows what was recorded.
  run.transcript = watch->Session().Transcript();
  return run;
}

}  // namespace TestSupport
