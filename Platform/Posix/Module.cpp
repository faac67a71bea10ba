// Modules on POSIX: the running program and a stand-in for kernel32.dll whose exports are the
// layer's own functions, so that code looking functions up at run time finds them.
#include <cstring>
#include <string>

#include "Platform/Posix/ProcessInternal.h"
#include "Platform/Posix/Win32FileSystem.h"
#include "Platform/Posix/Win32System.h"

namespace {

// The address that serves as kernel32's module handle; nothing is read through it.
char g_Kernel32Module;

HMODULE Kernel32Module() { return reinterpret_cast<HMODULE>(&g_Kernel32Module); }

struct Export {
  const char* name;
  FARPROC function;
};

// void (*)() is the generic function pointer type: casting through it says the change of type is
// meant; callers cast back to the function's real type.
template <class F>
FARPROC AsFarProc(F* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

const Export* Kernel32Exports(size_t& count) {
  static const Export exports[] = {
      {"GetDiskFreeSpaceA", AsFarProc(&GetDiskFreeSpaceA)},
      {"GetDiskFreeSpaceExA", AsFarProc(&GetDiskFreeSpaceExA)},
  };
  count = sizeof exports / sizeof exports[0];
  return exports;
}

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  if (!moduleName) return Platform::Posix::ProgramModule();
  std::string name = moduleName;
  // A name without an extension means a .dll, as on Windows; a folder part is ignored.
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.find('.') == std::string::npos) name += ".dll";
  if (EqualsIgnoringAsciiCase(name, "kernel32.dll")) return Kernel32Module();
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  if (module != Kernel32Module() && module != Platform::Posix::ProgramModule()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Look-ups by ordinal (a "name" below 0x10000) find nothing: the layer exports by name only.
  if (module == Kernel32Module() && reinterpret_cast<uintptr_t>(procName) >= 0x10000) {
    size_t count = 0;
    const Export* exports = Kernel32Exports(count);
    for (size_t i = 0; i < count; ++i) {
      if (std::strcmp(exports[i].name, procName) == 0) return exports[i].function;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}
