// The File module's path helpers are the setup library's, and existence is a directory search.
#include "Base/File/FilePaths.h"

#include "System/CFindFile.h"
#include "Base/File/CNormalFile.h"
#include "Platform/Win32.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Base::File::Paths {

// This and the other one-line helpers here forward to the setup library's functions of the same
// name.
std::string GetFullPath(const std::string& path) { return Setup::GetFullPath(path); }

// A search, not an open, so a folder, or a file that cannot be opened, is also found.
bool Exists(const std::string& path) {
  CFindFile find;
  return find.Exists(path);
}

Presence OpenIfPresent(CNormalFile& file, const std::string& path) {
  if (file.Load(path.c_str()) == 1) return Presence::Opened;
  // Read right after the failed Load, before the checks below.
  const DWORD error = GetLastError();
  // Only a plain name: a search also matches wildcards, and a trailing separator names a folder.
  const bool plainName = !path.empty() && path.back() != '\\' && path.back() != '/' &&
                         path.find_first_of("*?<>\"") == std::string::npos;
  // A missing file or a missing folder answers at once. Any other error, such as a file that
  // exists but cannot be opened, goes to the search, which then reports it as Present. A path such
  // as "C:\a\*.pak" always goes to the search.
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

}  // namespace Marrowstone::Base::File::Paths
