// Base of an application object: its thread, its window and its interval timer.
#pragma once

#include "Base/AppFrame/IAppBase.h"
#include "Base/AppFrame/IWinMsgHook.h"
#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/CEvent.h"
#include "Base/Thread/CThread.h"
#include "Base/Timer/CIntervalTimer.h"

namespace Marrowstone::Base::AppFrame {

// The interval timer's thread starts with the object. The application's own thread (which would
// create the window and run its message loop) is started by a subclass, if ever; without it there
// is no window, and the quit request goes to the calling thread's queue, where nothing reads it.
class CAppBase : public IAppBase, public IWinMsgHook, public Thread::CThread {
 public:
  CAppBase();
  ~CAppBase() override;
  CAppBase(const CAppBase&) = delete;
  CAppBase& operator=(const CAppBase&) = delete;

  void Quit() override;
  IAppWindow* GetWindow() override;
  HWND GetWindowHandle() override;
  Timer::IIntervalTimer* GetIntervalTimer() override;
  void SetStopAllOnExit(bool stopAll) override;
  bool GetStopAllOnExit() override;
  // One stop request for both bases.
  void RequestStop() override;

  // Passes every message on.
  bool HookMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                   LRESULT& result) override;

  bool IsQuitRequested();

 protected:
  IAppWindow* m_Window;
  Timer::CIntervalTimer m_IntervalTimer;
  Thread::CEvent m_CreateWndEvent;
  bool m_QuitRequested;
  bool m_StopAllOnExit;
  Thread::CCriticalSection m_Lock;
};

}  // namespace Marrowstone::Base::AppFrame
