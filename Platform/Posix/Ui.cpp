// User interface off Windows: message boxes on the console.
#include <cstdio>

#include "Platform/Posix/Win32Ui.h"

int MessageBoxA(HWND /*owner*/, LPCSTR text, LPCSTR caption, UINT /*type*/) {
  std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
  return IDOK;
}
