// Path helpers of the setup library: absolute paths, the program's and the user's folders,
// parent folders, the parts of a path, drive roots and folder creation.
#include <vector>

#include "System/SystemQueries.h"

namespace Marrowstone::Setup {

namespace {

size_t CharLength(const std::string& text, size_t i) {
  return (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

// True when the last character is a single-byte backslash (not the trail byte of a double-byte
// character).
bool EndsWithBackslash(const std::string& text) {
  bool last = false;
  for (size_t i = 0; i < text.size();) {
    const size_t length = CharLength(text, i);
    last = (length == 1 && text[i] == '\\');
    i += length;
  }
  return last;
}

// True when every character before position end is a backslash (vacuously true for none).
bool OnlyBackslashesBefore(const std::string& text, size_t end) {
  for (size_t i = 0; i < end; ++i) {
    if (text[i] != '\\') return false;
  }
  return true;
}

// The path of the running program. The buffer grows until the whole path fits, so a program
// deep in a long folder is not cut at MAX_PATH.
std::string ModuleFileName() {
  for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
    std::vector<char> buffer(size + 1, '\0');
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
    if (length == 0) return std::string();
    if (length < size) return std::string(buffer.data(), length);
  }
  return std::string();
}

}  // namespace

bool IsAbsolutePath(const std::string& path) {
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return true;
  for (size_t i = 0; i < path.size();) {
    const size_t length = CharLength(path, i);
    if (length == 1 && path[i] == ':') return true;
    i += length;
  }
  return false;
}

std::string GetFullPath(const std::string& path) {
  if (path.empty()) return std::string();
  if (IsAbsolutePath(path)) return CollapseBackslashes(ToBackslashes(path));
  char buffer[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, nullptr);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(buffer, length);
}

std::string GetModuleDirectory() {
  const PathParts parts = SplitPathParts(GetFullPath(ModuleFileName()));
  std::string folder = parts.drive + parts.directory;
  if (EndsWithBackslash(folder)) folder.pop_back();
  return folder;
}

std::string GetAppDataDirectory() {
  LPMALLOC shellMalloc = nullptr;
  if (FAILED(SHGetMalloc(&shellMalloc)) || !shellMalloc) return std::string();
  std::string folder;
  LPITEMIDLIST list = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list)) && list) {
    char buffer[MAX_PATH] = {};
    if (SHGetPathFromIDListA(list, buffer)) folder = buffer;
    shellMalloc->Free(list);
  }
  shellMalloc->Release();
  return folder;
}

std::string GetParentDirectory(const std::string& path) {
  std::string text = CollapseBackslashes(ToBackslashes(path));
  // Leading backslashes (of "\\server" or "\x") are no cut positions; the first other
  // character, single- or double-byte, ends them.
  bool leading = true;
  size_t cut = std::string::npos;
  for (size_t i = 0; i < text.size();) {
    const size_t length = CharLength(text, i);
    if (length == 1 && text[i] == '\\') {
      if (!leading && i + 1 < text.size()) cut = i;
    } else {
      leading = false;
    }
    i += length;
  }
  if (cut != std::string::npos) text.erase(cut);
  return text;
}

PathParts SplitPathParts(const std::string& path) {
  PathParts parts;
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = path.substr(0, 2);
    start = 2;
  }
  size_t nameStart = start;
  size_t dot = std::string::npos;
  for (size_t i = start; i < path.size();) {
    const size_t length = CharLength(path, i);
    if (length == 1) {
      if (path[i] == '\\' || path[i] == '/') {
        nameStart = i + 1;
        dot = std::string::npos;
      } else if (path[i] == '.') {
        dot = i;
      }
    }
    i += length;
  }
  parts.directory = path.substr(start, nameStart - start);
  if (dot == std::string::npos) {
    parts.name = path.substr(nameStart);
  } else {
    parts.name = path.substr(nameStart, dot - nameStart);
    parts.extension = path.substr(dot);
  }
  return parts;
}

void SplitPath(const std::string& path, std::string& folder, std::string& file) {
  const PathParts parts = SplitPathParts(path);
  folder = parts.drive + parts.directory;
  if (EndsWithBackslash(folder) && !OnlyBackslashesBefore(folder, folder.size() - 1)) {
    folder.pop_back();
  }
  file = parts.name + parts.extension;
}

void SplitFileName(const std::string& path, std::string& extension, std::string& name) {
  const PathParts parts = SplitPathParts(path);
  name = parts.name;
  extension = parts.extension.empty() ? std::string() : parts.extension.substr(1);
}

std::string GetDriveRoot(const std::string& path) {
  if (!IsAbsolutePath(path)) return std::string();
  const PathParts parts = SplitPathParts(path);
  if (parts.drive.empty()) return std::string();
  return CollapseBackslashes(parts.drive + "\\");
}

bool CreateOneDirectory(const std::string& path) {
  if (path.empty()) return false;
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS;
}

namespace {
// Creates the ancestors of path, topmost first; their results do not matter (a drive such as
// "C:" cannot be created and need not be).
void CreateAncestors(const std::string& path) {
  const std::string parent = GetParentDirectory(path);
  if (parent == path) return;
  CreateAncestors(parent);
  CreateOneDirectory(parent);
}
}  // namespace

bool CreateDirectoryTree(const std::string& path) {
  CreateAncestors(path);
  return CreateOneDirectory(path);
}

}  // namespace Marrowstone::Setup
