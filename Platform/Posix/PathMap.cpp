// Provisional: Z: only, no case folding, no code-page conversion.
#include "Platform/Posix/PathMap.h"

namespace Platform::Posix {

bool ToPosixPath(const char* windowsPath, std::string& posixPath) {
  if (!windowsPath || !*windowsPath) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::string path = windowsPath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path.erase(0, 2);
  posixPath = path;
  return true;
}

std::string ToWindowsPath(const std::string& posixPath) {
  std::string path = "Z:" + posixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace Platform::Posix
