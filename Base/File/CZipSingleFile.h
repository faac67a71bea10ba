// A file kept as a single compressed ".pak" beside where the plain file would be, named after
// the file: the base name, the decimal values of the extension's bytes, ".pak"
// (C:\game\cfg\init.ini -> C:\game\cfg\init105110105.pak).
#pragma once

#include <string>

#include "Base/File/CCompressFileBase.h"

namespace Marrowstone::Base::File {

class CZipSingleFile : public CCompressFileBase {
 public:
  CZipSingleFile() = default;
  ~CZipSingleFile() override = default;

  // True when the single compressed file for `path` exists, has the right magic and holds the
  // file of that name (ASCII letter case aside).
  static bool FindSingleFile(const char* path);

  // The single compressed file's path for `path`, and the folded file name it must hold.
  static void SingleFilePath(const std::string& path, std::string& candidate, std::string& name);

 protected:
  // 1 loaded, 0 not.
  int _Load(const char* path) override;
};

}  // namespace Marrowstone::Base::File
