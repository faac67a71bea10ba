#include "setup/LibrarySearch.h"

#include "Platform/Win32.h"

namespace Marrowstone::Setup {

namespace {

// Flags of the library-search calls (from Windows 8, and Windows 7/Vista with KB2533623).
constexpr DWORD kSearchSystem32 = 0x00000800;
// SetSearchPathMode: safe search (the current folder after the system ones), for good.
constexpr DWORD kSafeSearchPermanent = 0x00000001 | 0x00008000;

template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

bool LimitLibrarySearchToSystemFolder() {
  // kernel32 is always loaded: looking it up loads nothing.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return false;
  typedef BOOL(WINAPI * SetDefaultDirectories)(DWORD);
  typedef BOOL(WINAPI * SetDirectory)(LPCSTR);
  typedef BOOL(WINAPI * SetSearchMode)(DWORD);
  if (auto setSearchMode = Lookup<SetSearchMode>(kernel, "SetSearchPathMode")) {
    setSearchMode(kSafeSearchPermanent);
  }
  if (auto setDefault = Lookup<SetDefaultDirectories>(kernel, "SetDefaultDllDirectories")) {
    if (setDefault(kSearchSystem32)) return true;
  }
  if (auto setDirectory = Lookup<SetDirectory>(kernel, "SetDllDirectoryA")) {
    setDirectory("");
  }
  return false;
}

}  // namespace Marrowstone::Setup
