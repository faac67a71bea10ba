// The File module's path helpers are the setup library's, and existence is a directory search.
#include "Base/File/FilePaths.h"

#include "Platform/Bytes.h"

#include "System/CFindFile.h"
#include "Base/File/CNormalFile.h"
#include "Platform/Win32.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Base::File::Paths {

std::string GetFullPath(const std::string& path) { return Setup::GetFullPath(path); }

bool Exists(const std::string& path) {
  CFindFile find;
  return find.Exists(path);
}

Presence OpenIfPresent(CNormalFile& file, const std::string& path) {
  if (file.Load(path.c_str()) == 1) return Presence::Opened;
  const DWORD error = GetLastError();
  // Only a plain name: a search also matches wildcards, and a trailing separator names a folder.
  const bool plainName = !path.empty() && path.back() != '\\' && path.back() != '/' &&
                         path.find_first_of("*?<>\"") == std::string::npos;
  if (plainName && error == ERROR_FILE_NOT_FOUND) return Presence::Absent;
  if (plainName && error == ERROR_PATH_NOT_FOUND) return Presence::FolderAbsent;
  return Exists(path) ? Presence::Present : Presence::Absent;
}

std::string GetParentDirectory(const std::string& path) { return Setup::GetParentDirectory(path); }
std::string ToLowerAscii(const std::string& text) { return Setup::ToLowerAscii(text); }
std::string ToBackslashes(const std::string& text) { return Setup::ToBackslashes(text); }
std::string ToForwardSlashes(const std::string& text) { return Setup::ToForwardSlashes(text); }
std::string CollapseBackslashes(const std::string& text) { return Setup::CollapseBackslashes(text); }

void SplitPath(const std::string& path, std::string& folder, std::string& file) {
  Setup::SplitPath(path, folder, file);
}

void SplitFileName(const std::string& path, std::string& extension, std::string& name) {
  Setup::SplitFileName(path, extension, name);
}

std::string IntToString(int64_t value) { return Setup::IntToString(value); }

bool IsDeviceName(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (stem.size() < 3 || stem.size() > 4) return false;
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

bool HasDeviceComponent(const std::string& path) {
  std::string part;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/' || path[i] == ':') {
      if (IsDeviceName(part)) return true;
      part.clear();
      continue;
    }
    const size_t length = Bytes::CharLength(path, i);
    part.append(path, i, length);
    i += length - 1;
  }
  return false;
}

}  // namespace Marrowstone::Base::File::Paths
