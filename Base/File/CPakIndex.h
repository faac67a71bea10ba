// The directories of recently used archives, kept as indexes from folded member names to blobs.
//
// Every load still reads the archive's header and directory, but the directory is walked only
// when its bytes differ from those the archive's index was made from, which matters for
// archives of thousands of members. An index is a function of the directory's bytes alone, so
// a changed archive can never be served a stale one. Lookups give what a walk gives: the first
// entry (in directory order) whose folded name equals the request; entries rejected or behind
// damage are never found.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace Marrowstone::Base::File {

class IFile;

class CPakIndex {
 public:
  struct Blob {
    uint32_t offset = 0;
    uint32_t size = 0;
  };

  // The index of the archive at `path`, whose header and directory are read from `archive`
  // (positioned at its start). Null when the archive is unusable: short, wrong magic, a directory
  // size of 0 or one larger than the file, or a directory that cannot be read.
  static std::shared_ptr<const CPakIndex> Get(const std::string& path, IFile& archive);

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
