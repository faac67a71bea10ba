// A file's contents as the framework loads them (CFile: a plain file, or the member of a pack
// archive that the framework finds for its path).
#pragma once

#include <cstdint>
#include <string>

#include "Base/File/CFile.h"

namespace FileTest {

inline std::string Load(const std::string& path) {
  Marrowstone::Base::File::CFile file;
  if (file.Load(path.c_str()) != 1) return "<not loaded>";
  std::string contents(file.GetSize(), '\0');
  if (!contents.empty()) file.Read(&contents[0], static_cast<uint32_t>(contents.size()), 1);
  return contents;
}

}  // namespace FileTest
