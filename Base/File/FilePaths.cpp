// The File module's path helpers are the setup library's, and existence is a directory search.
#include "Base/File/FilePaths.h"

#include "Base/File/CFindFile.h"
#include "setup/Library/SystemQueries.h"

namespace Marrowstone::Base::File::Paths {

std::string GetFullPath(const std::string& path) { return Setup::GetFullPath(path); }

bool Exists(const std::string& path) {
  CFindFile find;
  return find.Exists(path);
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
