// Window-message hook: lets an object see the messages of a window before its procedure does.
#pragma once

#include "Platform/Win32.h"

namespace Marrowstone::Base::AppFrame {

class IWinMsgHook {
 public:
  // Called for each message of the hooked window. Returns true when the message was handled,
  // with the window procedure's result in `result`; false passes it on.
  virtual bool HookMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           LRESULT& result) = 0;
  virtual ~IWinMsgHook() {}
};

}  // namespace Marrowstone::Base::AppFrame
