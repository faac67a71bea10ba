// Win32 system queries on POSIX: the program's path, the version record and the error mode.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Posix/PathMap.h"
#include "Platform/Posix/ProcessInternal.h"
#include "Platform/Posix/Win32System.h"

namespace {
// The address that serves as the running program's module handle; nothing is read through it.
char g_ProgramModule;

bool IsProgramModule(HMODULE module) {
  return module == nullptr || module == Platform::Posix::ProgramModule();
}
}  // namespace

namespace Platform::Posix {
HMODULE ProgramModule() { return reinterpret_cast<HMODULE>(&g_ProgramModule); }
}  // namespace Platform::Posix

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (!IsProgramModule(module)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  char link[4096];
  const ssize_t length = readlink("/proc/self/exe", link, sizeof link - 1);
  if (length <= 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  const std::string path = Platform::Posix::ToWindowsPath(std::string(link, static_cast<size_t>(length)));
  if (path.empty()) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (path.size() >= size) {
    // As Windows XP and Wine: as many characters as fit, without a terminating NUL.
    if (size > 0 && buffer) std::memcpy(buffer, path.data(), size);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  // The extended record adds 8 bytes (service-pack numbers, suite and product type).
  const DWORD extendedSize = sizeof(OSVERSIONINFOA) + 8;
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                info->dwOSVersionInfoSize != extendedSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // The layer presents itself as an NT 6.1 system.
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::strcpy(info->szCSDVersion, "Service Pack 1");
  if (info->dwOSVersionInfoSize == extendedSize) {
    unsigned char* extra = reinterpret_cast<unsigned char*>(info) + sizeof(OSVERSIONINFOA);
    std::memset(extra, 0, 8);
    extra[0] = 1;  // service pack major
    extra[6] = 1;  // product type: workstation
  }
  return TRUE;
}

UINT WINAPI SetErrorMode(UINT mode) {
  // Off Windows there are no error boxes to suppress; the mode is only remembered.
  static std::atomic<UINT> current{0};
  return current.exchange(mode);
}

BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (!name || !*name || std::strchr(name, '=')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int result = value ? setenv(name, value, 1) : unsetenv(name);
  if (result != 0) {
    Platform::Posix::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}
