// The directories of recently used archives, kept as indexes from folded member names to blobs.
//
// A load reads the archive's header and directory, and walks the directory only when its bytes
// differ from those the archive's index was made from, which matters for archives of thousands
// of members. Reading the directory is skipped too when the archive is known not to have
// changed since its bytes were last compared: the same file with the same size and times
// (FileStamp), whose change time lay at least the settling time (2 s) before that comparison.
// A later write would have given a new change time (time stamps are coarser than writes, hence
// the settling time), and the archive is open without write sharing, so no writer holds it
// with its times still to be updated. Lookups give what a walk gives: the first entry (in
// directory order) whose folded name equals the request; entries rejected or behind damage are
// never found.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace Marrowstone::Base::File {

class CNormalFile;

class CPakIndex {
 public:
  struct Blob {
    uint32_t offset = 0;
    uint32_t size = 0;
  };

  // The index of the archive at `path`, opened as `archive` (positioned at its start; where it
  // is left is unspecified). Null when the archive is unusable: short, wrong magic, a directory
  // size of 0 or one larger than the file, or a directory that cannot be read.
  static std::shared_ptr<const CPakIndex> Get(const std::string& path, CNormalFile& archive);

  // For tests: how many times a directory has been read, and the settling time in file-time
  // units (100 ns) in place of 2 s.
  static unsigned long DirectoryReads();
  static void SetSettlingTime(uint64_t ticks);

  // An index of the `size` directory bytes at `directory`.
  static std::shared_ptr<const CPakIndex> Make(const unsigned char* directory, uint32_t size);

  // The blob of the first entry whose folded name equals `folded` or `foldedSlash`.
  bool Find(const std::string& folded, const std::string& foldedSlash, Blob& blob) const;

  virtual ~CPakIndex() = default;

 private:
  struct Entry {
    uint32_t order;  // position in the directory
    Blob blob;
  };
  std::unordered_map<std::string, Entry> m_Entries;  // folded name -> first entry of that name
};

}  // namespace Marrowstone::Base::File
