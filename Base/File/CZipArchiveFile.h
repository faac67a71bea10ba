// A member of a ".pak" archive named after one of the folders above it.
#pragma once

#include <cstdint>
#include <string>

#include "Base/File/CCompressFileBase.h"

namespace Marrowstone::Base::File {

class CZipArchiveFile : public CCompressFileBase {
 public:
  CZipArchiveFile() = default;
  ~CZipArchiveFile() override = default;

  // Finds the nearest enclosing archive of the absolute `path`: for C:\game\cfg\init.ini the
  // candidates are C:\game\cfg.pak (member init.ini), C:\game.pak (member cfg\init.ini), C:.pak;
  // the first that exists is taken, whether or not it holds the member.
  static bool SplitArchivePath(const std::string& path, std::string& archive, std::string& member);

 protected:
  // 1 loaded; 0 no usable archive (none found, unreadable, wrong magic, no directory);
  // -1 archive found but the member is not in it or cannot be loaded.
  int _Load(const char* path) override;
};

}  // namespace Marrowstone::Base::File
