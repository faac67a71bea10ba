/*
 * Loads a bitmap from a file into the held handle and sets it on a dialog's picture control; every
 * deletion goes through DialogSystemCalls, so a test can watch it.
 */
#include "setup/DialogBitmap.h"

#include "setup/DialogSystem.h"

namespace Marrowstone::Setup {

void DialogBitmap::Show(HWND dialog, int controlId, const std::string& path) {
  Delete();
  m_Handle = LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  if (m_Handle) {
    const LRESULT previous = SendMessageA(GetDlgItem(dialog, controlId), STM_SETIMAGE,
                                          IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_Handle));
    // Skips the deletion if the control hands back the bitmap that was just set.
    if (previous && reinterpret_cast<HANDLE>(previous) != m_Handle) {
      DialogSystemCalls().deleteObject(reinterpret_cast<HGDIOBJ>(previous));
    }
  }
}

void DialogBitmap::Delete() {
  if (m_Handle) DialogSystemCalls().deleteObject(static_cast<HGDIOBJ>(m_Handle));
  m_Handle = nullptr;
}

}  // namespace Marrowstone::Setup
