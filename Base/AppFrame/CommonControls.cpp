#include "Base/AppFrame/CommonControls.h"

#include "Platform/Win32.h"

namespace Marrowstone::Base::AppFrame {

#if defined(_WIN32)

// The library stays loaded for the life of the process, as an imported library would.
bool InitializeCommonControls() {
  HMODULE library = LoadLibraryA("comctl32.dll");
  if (library == nullptr) return false;
  typedef void(WINAPI * InitProc)();
  const FARPROC entry = GetProcAddress(library, MAKEINTRESOURCEA(17));
  if (entry == nullptr) return false;
  reinterpret_cast<InitProc>(reinterpret_cast<void*>(entry))();
  return true;
}

#else

bool InitializeCommonControls() {
  InitCommonControls();
  return true;
}

#endif

}  // namespace Marrowstone::Base::AppFrame
