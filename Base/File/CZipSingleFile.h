// A file kept as a single compressed ".pak" beside where the plain file would be, named after
// the file: the base name, the decimal values of the extension's bytes, ".pak"
// (C:\game\cfg\init.ini -> C:\game\cfg\init105110105.pak).
#pragma once

#include <string>

#include "Base/File/CCompressFileBase.h"
#include "Base/File/CPakDirectory.h"

namespace Marrowstone::Base::File {

class CNormalFile;

class CZipSingleFile : public CCompressFileBase {
 public:
  CZipSingleFile() = default;
  ~CZipSingleFile() override = default;

  // True when the single compressed file for `path` exists, has the right magic and holds the
  // file of that name (ASCII letter case aside).
  static bool FindSingleFile(const char* path);

  // FindSingleFile and Load in one, the file opened once: No when FindSingleFile is false (the
  // reader stays closed), else whether the member was loaded.
  enum class Found { No, Loaded, Failed };
  Found LoadIfFound(const char* path);

  // The single compressed file's path for `path`, and the folded file name it must hold.
  static void SingleFilePath(const std::string& path, std::string& candidate, std::string& name);

  // The header and name field of a single compressed file.
  struct SingleHeader {
    char name[CPakDirectory::kMaxNameField + 1] = {};  // the name field, NUL added
    uint32_t field = 0;                                 // L
  };

  // Reads a single compressed file's header, name field and the blob's place from the start of
  // `file` (left after them). False when the magic is wrong or the header is damaged (a name
  // field that is empty or longer than the directory's limit, or the file ends within it).
  static bool ReadEntry(IFile& file, SingleHeader& header, uint32_t& offset, uint32_t& size);

 protected:
  // 1 loaded, 0 not.
  int _Load(const char* path) override;

 private:
  // Opens the single compressed file for `path` and reads its header: true when it holds the
  // file of that name (what FindSingleFile answers), `file` then placed after the name.
  static bool OpenMatching(const char* path, CNormalFile& file, SingleHeader& header);
  // Reads the blob's place from `file` (placed after the name) and loads the blob.
  int LoadMatched(CNormalFile& file, const SingleHeader& header, const char* path);
};

}  // namespace Marrowstone::Base::File
