// Writing of ".pak" files: archives (many members found through a directory) and single
// compressed files. Used by the pack tool and by the tests that read its output back.
//
// This is the writing side only. The readers (CZip, CPakDirectory, CZipArchiveFile,
// CZipSingleFile) keep their own parsing code, so that a mistake here cannot hide behind the same
// mistake in a reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Marrowstone::Base::File {

class CPakWriter {
 public:
  // Longest name field, terminating NUL included.
  static constexpr uint32_t kMaxNameField = 252;
  // Bytes before the directory (archive) or the name field (single file): magic and a length.
  static constexpr uint32_t kHeaderSize = 14;

  struct Member {
    std::string name;      // path below the archive's folder, Shift-JIS, no NUL
    uint32_t offset = 0;   // blob offset from the start of the file
    uint32_t size = 0;     // blob size in bytes
  };

  virtual ~CPakWriter() = default;

  // Makes the blob of one file: a zlib stream of `data` at compression `level` (0..9, or -1 for
  // zlib's default), the uncompressed size appended, the first bytes scrambled. False when the
  // data is too large for 32-bit sizes or zlib fails.
  static bool MakeBlob(const void* data, size_t size, int level, std::string& blob);

  // The key of a name: the sum of its bytes up to the first NUL, each as a signed 8-bit value.
  static uint32_t Key(const std::string& name);

  // False when `name` cannot be stored: empty, holding a NUL, or longer than the name field.
  static bool IsStorableName(const std::string& name);

  // Directory size D for these names (entries and the terminating zero).
  static uint64_t DirectorySize(const std::vector<std::string>& names);
  // The archive's first kHeaderSize bytes.
  static std::string ArchiveHeader(uint32_t directorySize);
  // The directory bytes (exactly DirectorySize bytes).
  static std::string Directory(const std::vector<Member>& members);

  // A whole archive in memory from (name, contents) pairs, blobs in the given order after the
  // directory. False when a name cannot be stored, a blob cannot be made or the archive would
  // reach 4 GiB.
  static bool BuildArchive(const std::vector<std::pair<std::string, std::string>>& files,
                           int level, std::string& archive);

  // A whole single compressed file for a file named `fileName` (name and extension, no folder).
  static bool BuildSingle(const std::string& fileName, const std::string& contents, int level,
                          std::string& single);
  // The header and name field of a single compressed file whose blob follows it directly.
  static std::string SingleHeader(const std::string& fileName, uint32_t blobSize);

  // The file name of the single compressed file for `fileName`: the base name, the decimal
  // values of the extension's bytes (each a signed 8-bit value) and ".pak";
  // "init.ini" -> "init105110105.pak", "README" -> "README.pak".
  static std::string SingleFileName(const std::string& fileName);
};

}  // namespace Marrowstone::Base::File
