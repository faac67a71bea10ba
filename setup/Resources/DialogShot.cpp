// A development tool of the win32 build: shows one of the setup's dialog templates and saves a
// picture of it (frame included) as a 24-bit BMP file, then closes it. The screenshots in docs/
// are made with it under Wine by scripts/screenshots.
//   dialogshot.exe TEMPLATE_ID OUTPUT.bmp
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const UINT kCapture = WM_APP + 1;

bool SaveWindow(HWND window, const char* path) {
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  HDC source = GetWindowDC(window);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, picture);
  BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
  GdiFlush();
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD size = stride * static_cast<DWORD>(height);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + size;
  info.bmiHeader.biSizeImage = size;
  bool ok = false;
  if (FILE* out = std::fopen(path, "wb")) {
    ok = std::fwrite(&file, sizeof file, 1, out) == 1 &&
         std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
         std::fwrite(bits, 1, size, out) == size;
    ok = std::fclose(out) == 0 && ok;
  }
  SelectObject(memory, old);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(window, source);
  return ok;
}

INT_PTR CALLBACK ShotProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  static const char* path;
  if (message == WM_INITDIALOG) {
    path = reinterpret_cast<const char*>(lParam);
    PostMessageA(dialog, kCapture, 0, 0);
    return TRUE;
  }
  if (message == kCapture) {
    // Everything is painted before the picture is taken.
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EndDialog(dialog, SaveWindow(dialog, path) ? 0 : 2);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dialogshot TEMPLATE_ID OUTPUT.bmp\n");
    return 1;
  }
  InitCommonControls();
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(std::atoi(argv[1])),
                                   nullptr, ShotProc, reinterpret_cast<LPARAM>(argv[2]));
  if (result != 0) std::fprintf(stderr, "dialogshot: failed (%d, error %lu)\n",
                                static_cast<int>(result), GetLastError());
  return result == 0 ? 0 : 1;
}
