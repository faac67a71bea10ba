// Interim implementations until the setup library's path helpers and CFindFile are merged.
#include "Base/File/FilePaths.h"

#include "Platform/Win32.h"

namespace Marrowstone::Base::File::Paths {

namespace {
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

template <class F>
std::string MapSingleBytes(const std::string& text, F f) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (IsLead(c) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    out[i] = f(out[i]);
  }
  return out;
}

bool IsAbsolute(const std::string& path) {
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return true;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsLead(c) && i + 1 < path.size()) {
      ++i;
    } else if (c == ':') {
      return true;
    }
  }
  return false;
}
}  // namespace

std::string ToLowerAscii(const std::string& text) {
  return MapSingleBytes(text, [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
}
std::string ToBackslashes(const std::string& text) {
  return MapSingleBytes(text, [](char c) { return c == '/' ? '\\' : c; });
}
std::string ToForwardSlashes(const std::string& text) {
  return MapSingleBytes(text, [](char c) { return c == '\\' ? '/' : c; });
}

std::string CollapseBackslashes(const std::string& text) {
  std::string out;
  unsigned char previous = 0;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsLead(c) && i + 1 < text.size()) {
      out.append(text, i, 2);
      previous = c;
      i += 2;
      continue;
    }
    if (c == '\\' && out.size() >= 2 && previous == '\\') {
      ++i;
      if (i < text.size()) {
        out += text[i];
        ++i;
      }
      continue;
    }
    out += static_cast<char>(c);
    previous = c;
    ++i;
  }
  return out;
}

std::string GetFullPath(const std::string& path) {
  if (path.empty()) return "";
  if (IsAbsolute(path)) return CollapseBackslashes(ToBackslashes(path));
  char buffer[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, nullptr);
  if (length == 0 || length >= MAX_PATH) return "";
  return std::string(buffer, length);
}

bool Exists(const std::string& path) {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

std::string GetParentDirectory(const std::string& input) {
  const std::string path = CollapseBackslashes(ToBackslashes(input));
  size_t cut = std::string::npos;
  bool leading = true;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsLead(c) && i + 1 < path.size()) {
      leading = false;
      ++i;
      continue;
    }
    if (c == '\\') {
      if (!leading && i + 1 < path.size()) cut = i;
    } else {
      leading = false;
    }
  }
  return cut == std::string::npos ? path : path.substr(0, cut);
}

void SplitPath(const std::string& path, std::string& folder, std::string& file) {
  size_t cut = std::string::npos;  // index after the last separator or drive colon
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsLead(c) && i + 1 < path.size()) {
      ++i;
    } else if (c == '\\' || c == '/' || (c == ':' && i == 1)) {
      cut = i + 1;
    }
  }
  folder = cut == std::string::npos ? "" : path.substr(0, cut);
  file = cut == std::string::npos ? path : path.substr(cut);
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
    bool onlyBackslashes = true;
    for (size_t i = 0; i + 1 < folder.size(); ++i) onlyBackslashes &= folder[i] == '\\';
    if (!onlyBackslashes) folder.pop_back();
  }
}

void SplitFileName(const std::string& path, std::string& extension, std::string& name) {
  std::string folder, file;
  SplitPath(path, folder, file);
  const size_t dot = file.rfind('.');
  name = dot == std::string::npos ? file : file.substr(0, dot);
  extension = dot == std::string::npos ? "" : file.substr(dot + 1);
}

std::string IntToString(int64_t value) {
  return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

}  // namespace Marrowstone::Base::File::Paths
