// Reading side of the ".pak" formats: header checks and a bounded walk of directory entries.
//
// Every length, offset and size in a ".pak" file is outside data. The walk never reads past the
// bytes it is given: an entry that runs past the directory, or a directory without its
// terminating zero, ends the walk as damage; an entry with an over-long name field or a name
// without its NUL is rejected (skipped) and can never match.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Marrowstone::Base::File {

class CPakDirectory {
 public:
  static constexpr uint32_t kHeaderSize = 14;
  static constexpr uint32_t kMaxNameField = 252;

  enum class Status {
    Entry,     // `entry` is filled, `position` moved past the entry
    End,       // the terminating zero
    Rejected,  // an entry that cannot be valid; `position` moved past it
    Damaged,   // the entry or terminator runs past the directory; the walk stops
  };

  struct Entry {
    const char* name = nullptr;  // points into the directory; `nameLength` bytes, NUL follows
    size_t nameLength = 0;       // up to the first NUL
    uint32_t key = 0;
    uint32_t offset = 0;         // decoded with the key
    uint32_t size = 0;           // decoded with the key
  };

  virtual ~CPakDirectory() = default;

  // True when `header` (kHeaderSize bytes) starts an archive; `directorySize` is D.
  static bool IsArchiveHeader(const unsigned char* header, uint32_t& directorySize);
  // True when `header` (kHeaderSize bytes) starts a single compressed file; `nameField` is L.
  static bool IsSingleHeader(const unsigned char* header, uint32_t& nameField);

  // Reads the entry at `position` of the `size` bytes at `directory`. A single compressed file's
  // name field, offset and size (the bytes after its header) have the same layout as one entry.
  static Status Next(const unsigned char* directory, uint32_t size, uint32_t& position,
                     Entry& entry);

  // The key of a name: its bytes up to the first NUL (at most `length`), each a signed 8-bit
  // value, summed with 32-bit wrap-around.
  static uint32_t Key(const char* name, size_t length);

  // True when the blob [offset, offset + size) lies within a file of `fileSize` bytes.
  static bool BlobInFile(uint32_t offset, uint32_t size, uint64_t fileSize);
};

}  // namespace Marrowstone::Base::File
