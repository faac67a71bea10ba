// A bitmap loaded from a file for a dialog's picture control, held in a process-wide handle
// from the dialog's opening to its closing.
#pragma once

#include <string>

#include "Platform/Win32.h"

namespace Marrowstone::Setup {

class DialogBitmap {
 public:
  // Loads `path` (natural size) and shows it in control `controlId` of `dialog`; when it cannot
  // be loaded the control keeps the template's bitmap. The template's bitmap that the control
  // hands back is deleted (the control no longer owns it, so it would leak at every opening).
  // A bitmap still held from an earlier opening that never closed is deleted first.
  void Show(HWND dialog, int controlId, const std::string& path);
  // Deletes the held bitmap, if any; the handle becomes null.
  void Delete();
  HANDLE Handle() const { return m_Handle; }

 private:
  HANDLE m_Handle = nullptr;
};

}  // namespace Marrowstone::Setup
