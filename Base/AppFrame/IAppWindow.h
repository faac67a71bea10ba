// The window that an application object owns. No window is ever created in this program; the
// application base only holds, hands out and destroys one.
#pragma once

#include "Platform/Win32.h"

namespace Marrowstone::Base::AppFrame {

class IAppWindow {
 public:
  virtual HWND GetHandle() = 0;
  virtual ~IAppWindow() {}
};

}  // namespace Marrowstone::Base::AppFrame
