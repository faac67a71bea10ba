// Compresses the members of a pack archive on several threads and writes their blobs in member
// order, so that the archive is byte for byte the same whatever the number of threads.
//
// A member is read in blocks of kBlock bytes; each block is one job for a worker. A member of
// one block is a plain zlib stream. A longer member is still one zlib stream, made in pieces:
// every block after the first is compressed with the 32 KiB before it as its dictionary and all
// but the last end on a byte boundary (a sync flush), so the pieces join into one stream whose
// check value is combined from theirs. Any inflate reads it; nothing in the format changes.
// A block that looks incompressible (random or compressed bytes) is stored instead of deflated.
//
// Memory stays bounded whatever the sizes: at most JobsInFlight() blocks (with their compressed
// bytes) are held at a time. Reading and writing happen on the calling thread; the workers only
// compress. The first failure stops the run and names its member; nothing is committed, so the
// caller's CReplacingWriter leaves no file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Base/File/CReplacingWriter.h"

namespace PackTool {

class BlobPacker {
 public:
  // Bytes of a member compressed as one job.
  static constexpr uint32_t kBlock = uint32_t{1} << 20;
  // Upper bound of workers, for a count given by the user.
  static constexpr unsigned kMaxWorkers = 32;

  // What failed: the member (its index, or kNoMember when writing the archive failed), why,
  // and the system's error when there is one.
  static constexpr size_t kNoMember = static_cast<size_t>(-1);
  struct Failure {
    size_t member = kNoMember;
    std::string why;
    DWORD error = 0;
  };

  // Called on the caller's thread after each block is written: the input bytes it held and how
  // many members are complete.
  using Progress = std::function<void(uint64_t bytes, size_t membersDone)>;

  // `workers` 0 means one per processor.
  BlobPacker(int level, unsigned workers);

  // One worker per processor (at least one, at most kMaxWorkers).
  static unsigned DefaultWorkers();

  unsigned Workers() const { return m_Workers; }
  size_t JobsInFlight() const { return 2 * size_t{m_Workers} + 1; }

  // Packs the files at `paths` into blobs written from `offset` of `out` (which must be
  // positioned there), one after the other. On success `sizes` holds each blob's size and
  // `offset` the end of the last; on failure `failure` says what went wrong.
  bool Pack(const std::vector<std::string>& paths, Marrowstone::Base::File::CReplacingWriter& out,
            uint64_t& offset, std::vector<uint32_t>& sizes, Failure& failure, const Progress& progress);

 private:
  int m_Level;
  unsigned m_Workers;
};

}  // namespace PackTool
