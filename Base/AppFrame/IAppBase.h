// Interface of an application object: a window on a thread of its own, with an interval timer.
#pragma once

#include "Base/AppFrame/IAppWindow.h"
#include "Base/Timer/IIntervalTimer.h"
#include "Platform/Win32.h"

namespace Marrowstone::Base::AppFrame {

class IAppBase {
 public:
  // Asks the application to end: closes its window.
  virtual void Quit() = 0;
  virtual IAppWindow* GetWindow() = 0;
  // The window's handle; null without a window.
  virtual HWND GetWindowHandle() = 0;
  virtual Timer::IIntervalTimer* GetIntervalTimer() = 0;
  // Whether the application's thread stops all framework threads when it ends.
  virtual void SetStopAllOnExit(bool stopAll) = 0;
  virtual bool GetStopAllOnExit() = 0;
  // Asks the application's thread to stop; does not wait.
  virtual void RequestStop() = 0;
  virtual ~IAppBase() {}
};

}  // namespace Marrowstone::Base::AppFrame
