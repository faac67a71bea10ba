// The path and text helpers that the File module's readers use: Windows paths in code page 932,
// a lead byte and its trail byte always handled as one character.
#pragma once

#include <cstdint>
#include <string>

namespace Marrowstone::Base::File::Paths {

std::string GetFullPath(const std::string& path);
// Whether a directory search finds `path` (a file or a folder).
bool Exists(const std::string& path);
std::string GetParentDirectory(const std::string& path);
std::string ToLowerAscii(const std::string& text);
std::string ToBackslashes(const std::string& text);
std::string ToForwardSlashes(const std::string& text);
std::string CollapseBackslashes(const std::string& text);
void SplitPath(const std::string& path, std::string& folder, std::string& file);
void SplitFileName(const std::string& path, std::string& extension, std::string& name);
std::string IntToString(int64_t value);

}  // namespace Marrowstone::Base::File::Paths
