#include "setup/DialogBitmap.h"

namespace Marrowstone::Setup {

void DialogBitmap::Show(HWND dialog, int controlId, const std::string& path) {
  Delete();
  m_Handle = LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  if (m_Handle) {
    SendMessageA(GetDlgItem(dialog, controlId), STM_SETIMAGE, IMAGE_BITMAP,
                 reinterpret_cast<LPARAM>(m_Handle));
  }
}

void DialogBitmap::Delete() {
  if (m_Handle) DeleteObject(static_cast<HGDIOBJ>(m_Handle));
  m_Handle = nullptr;
}

}  // namespace Marrowstone::Setup
