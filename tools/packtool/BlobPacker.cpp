#include "tools/packtool/BlobPacker.h"

#include <algorithm>
#include <memory>
#include <thread>

#include <zlib.h>

#include "Platform/Bytes.h"
#include "tools/packtool/BlobScramble.h"
#include "tools/packtool/InOrderPool.h"
#include "tools/packtool/InputFile.h"

namespace PackTool {

namespace {

using Marrowstone::Base::File::CReplacingWriter;

// The window a later block of a member is compressed against.
constexpr uint32_t kWindow = uint32_t{1} << 15;

// One block of a member, compressed by a worker. Jobs are used again, buffers and all, so that
// memory is taken once, not for every block.
struct Job {
  size_t member = 0;
  bool first = false;  // the member's first block
  bool last = false;   // the member's last block
  std::vector<unsigned char> dictionary;  // up to 32 KiB before the block (later blocks)
  std::vector<unsigned char> input;
  uint32_t inputSize = 0;
  uint64_t memberRead = 0;  // the member's bytes up to the end of this block
  std::vector<unsigned char> output;
  uint32_t check = 0;  // Adler-32 of the block
  std::string why;     // set when compressing failed
};

// The two bytes that open a zlib stream of the 32 KiB window at `level`, as zlib writes them.
void StreamHeader(int level, unsigned char header[2]) {
  const unsigned flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned value = (0x78u << 8) | (flags << 6);
  value += 31 - value % 31;
  header[0] = static_cast<unsigned char>(value >> 8);
  header[1] = static_cast<unsigned char>(value);
}

// A worker's raw deflate streams, made once and reset for every block: one at the level asked
// for, one that stores, one at the fastest level for the incompressibility check.
class Deflaters {
 public:
  explicit Deflaters(int level) {
    m_Ready = Start(m_Main, level) && Start(m_Stored, 0) && Start(m_Check, 1);
  }
  Deflaters(const Deflaters&) = delete;
  Deflaters& operator=(const Deflaters&) = delete;
  ~Deflaters() {
    for (z_stream* stream : {&m_Main, &m_Stored, &m_Check}) {
      if (stream->state) deflateEnd(stream);
    }
  }
  bool Ready() const { return m_Ready; }
  z_stream& Main() { return m_Main; }
  z_stream& Stored() { return m_Stored; }

  // Whether a block looks incompressible (random, or compressed already): every one of 16
  // slices spread over it shrinks by less than 2% at the fastest level. Deflate spends as long
  // on such bytes as on text and then stores them anyway, a little larger than plain stored
  // blocks.
  bool LooksIncompressible(const unsigned char* bytes, uint32_t size) {
    constexpr uint32_t kSlices = 16, kSlice = 4096;
    if (size < kSlices * kSlice * 4) return false;
    unsigned char out[kSlice + 64];
    for (uint32_t k = 0; k < kSlices; ++k) {
      deflateReset(&m_Check);
      m_Check.next_in = const_cast<unsigned char*>(bytes) + uint64_t{size - kSlice} * k / (kSlices - 1);
      m_Check.avail_in = kSlice;
      m_Check.next_out = out;
      m_Check.avail_out = sizeof out;
      if (deflate(&m_Check, Z_FINISH) != Z_STREAM_END || m_Check.total_out * 50 < uLong{kSlice} * 49) return false;
    }
    return true;
  }

 private:
  static bool Start(z_stream& stream, int level) {
    stream = {};
    return deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  z_stream m_Main, m_Stored, m_Check;
  bool m_Ready = false;
};

// A member of one block becomes a whole zlib stream (header, deflate data, check value); a block
// of a longer member a raw deflate piece, ended by a sync flush unless it is the last. A block
// that looks incompressible is stored (level 0): smaller and many times faster, and decided by
// its bytes alone, so the archive stays the same whatever the number of threads.
void Compress(Job& job, Deflaters& deflaters, int requestedLevel) {
  if (!deflaters.Ready()) {
    job.why = "cannot start the compression";
    return;
  }
  const bool whole = job.first && job.last;
  const bool store = requestedLevel != 0 && deflaters.LooksIncompressible(job.input.data(), job.inputSize);
  z_stream& stream = store ? deflaters.Stored() : deflaters.Main();
  bool ok = deflateReset(&stream) == Z_OK;
  if (ok && !job.dictionary.empty()) {
    ok = deflateSetDictionary(&stream, job.dictionary.data(), static_cast<uInt>(job.dictionary.size())) == Z_OK;
  }
  // Grown as needed: highly compressible blocks never touch more than a little of it.
  const size_t head = whole ? 2 : 0;
  const size_t bound = head + deflateBound(&stream, job.inputSize) + 16;
  job.output.clear();
  job.output.resize(std::min<size_t>(bound, size_t{1} << 16));
  if (whole) StreamHeader(store ? 0 : requestedLevel, job.output.data());
  stream.next_in = job.input.data();
  stream.avail_in = job.inputSize;
  const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
  size_t produced = head;
  while (ok) {
    stream.next_out = job.output.data() + produced;
    stream.avail_out = static_cast<uInt>(job.output.size() - produced);
    const int result = deflate(&stream, flush);
    produced = job.output.size() - stream.avail_out;
    if (result == Z_STREAM_ERROR) {
      ok = false;
    } else if (job.last ? result == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out > 0) {
      break;
    } else if (stream.avail_out == 0) {
      // Doubled, but not past the worst case (a sync flush may still want a few bytes more).
      job.output.resize(std::max(job.output.size() + 64, std::min(job.output.size() * 2, bound)));
    }
  }
  if (!ok) {
    job.why = "cannot be compressed";
    return;
  }
  job.output.resize(produced);
  job.check = static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), job.input.data(), job.inputSize));
  if (whole) {
    for (int i = 0; i < 4; ++i) job.output.push_back(static_cast<unsigned char>(job.check >> (24 - 8 * i)));
  }
}

// Writes the blobs as the jobs come back in order.
class BlobWriter {
 public:
  BlobWriter(CReplacingWriter& out, uint64_t& offset, std::vector<uint32_t>& sizes, int level,
             BlobPacker::Failure& failure, const BlobPacker::Progress& progress)
      : m_Out(out), m_Offset(offset), m_Sizes(sizes), m_Level(level), m_Failure(failure), m_Progress(progress) {}

  bool Failed() const { return m_Failed; }

  // Fails the run for `member` unless it failed already (the earlier failure is kept).
  void Fail(size_t member, std::string why, DWORD error = 0) {
    if (m_Failed) return;
    m_Failed = true;
    m_Failure.member = member;
    m_Failure.why = std::move(why);
    m_Failure.error = error;
  }

  void Take(Job& job) {
    if (m_Failed) return;
    if (!job.why.empty()) {
      Fail(job.member, job.why);
      return;
    }
    if (job.first && job.last) {
      WholeBlob(job);
    } else {
      Piece(job);
    }
    if (m_Failed) return;
    if (job.last) ++m_MembersDone;
    if (m_Progress) m_Progress(job.inputSize, m_MembersDone);
  }

 private:
  // A member of one block: its blob is complete in memory, scrambled before it is written.
  void WholeBlob(Job& job) {
    unsigned char trailer[4];
    Marrowstone::Bytes::StoreLe32(trailer, static_cast<uint32_t>(job.memberRead));
    job.output.insert(job.output.end(), trailer, trailer + 4);
    const uint64_t size = job.output.size();
    if (!Fits(job.member, size)) return;
    Scramble(job.output.data(), 0, static_cast<uint32_t>(std::min<uint64_t>(size, kScrambled)),
             static_cast<uint32_t>(size));
    if (!Write(job.output.data(), static_cast<uint32_t>(size))) return;
    m_Sizes.push_back(static_cast<uint32_t>(size));
    m_Offset += size;
  }

  // A block of a longer member: written as it comes; its first bytes are scrambled and written
  // again once the blob's size is known.
  void Piece(Job& job) {
    if (job.first) {
      m_BlobLength = 0;
      m_Check = static_cast<uint32_t>(adler32(0, nullptr, 0));
      unsigned char header[2];
      StreamHeader(m_Level, header);
      if (!Emit(job.member, header, 2)) return;
    }
    if (!Emit(job.member, job.output.data(), job.output.size())) return;
    m_Check = static_cast<uint32_t>(adler32_combine(m_Check, job.check, static_cast<z_off_t>(job.inputSize)));
    if (!job.last) return;
    unsigned char end[8];
    for (int i = 0; i < 4; ++i) end[i] = static_cast<unsigned char>(m_Check >> (24 - 8 * i));  // big-endian
    Marrowstone::Bytes::StoreLe32(end + 4, static_cast<uint32_t>(job.memberRead));
    if (!Emit(job.member, end, 8)) return;
    const auto size = static_cast<uint32_t>(m_BlobLength);
    const uint32_t headSize = std::min<uint32_t>(size, kScrambled);
    Scramble(m_Head, 0, headSize, size);
    if (!Seek(m_Offset) || !Write(m_Head, headSize) || !Seek(m_Offset + size)) return;
    m_Sizes.push_back(size);
    m_Offset += size;
  }

  // Appends bytes to the blob being written, keeping its first bytes.
  bool Emit(size_t member, const unsigned char* bytes, size_t count) {
    if (!Fits(member, m_BlobLength + count)) return false;
    for (size_t i = 0; i < count && m_BlobLength + i < kScrambled; ++i) m_Head[m_BlobLength + i] = bytes[i];
    if (!Write(bytes, static_cast<uint32_t>(count))) return false;
    m_BlobLength += count;
    return true;
  }

  bool Fits(size_t member, uint64_t blobLength) {
    if (m_Offset + blobLength <= 0xFFFFFFFFu) return true;
    Fail(member, "the archive would reach 4 GiB; pack fewer or smaller files");
    return false;
  }

  bool Write(const unsigned char* bytes, uint32_t count) {
    if (m_Out.Write(bytes, count)) return true;
    Fail(BlobPacker::kNoMember, "cannot be written", m_Out.Error());
    return false;
  }

  bool Seek(uint64_t position) {
    if (m_Out.SeekTo(position)) return true;
    Fail(BlobPacker::kNoMember, "cannot be written", m_Out.Error());
    return false;
  }

  CReplacingWriter& m_Out;
  uint64_t& m_Offset;
  std::vector<uint32_t>& m_Sizes;
  const int m_Level;
  BlobPacker::Failure& m_Failure;
  const BlobPacker::Progress& m_Progress;
  bool m_Failed = false;
  size_t m_MembersDone = 0;
  uint64_t m_BlobLength = 0;  // of the blob being written in pieces
  uint32_t m_Check = 0;       // its Adler-32 so far
  unsigned char m_Head[kScrambled] = {};
};

}  // namespace

BlobPacker::BlobPacker(int level, unsigned workers)
    : m_Level(level), m_Workers(workers == 0 ? DefaultWorkers() : std::min(workers, kMaxWorkers)) {}

unsigned BlobPacker::DefaultWorkers() {
  const unsigned count = std::thread::hardware_concurrency();
  return std::max(1u, std::min(count, kMaxWorkers));
}

bool BlobPacker::Pack(const std::vector<std::string>& paths, CReplacingWriter& out, uint64_t& offset,
                      std::vector<uint32_t>& sizes, Failure& failure, const Progress& progress) {
  sizes.clear();
  sizes.reserve(paths.size());
  BlobWriter writer(out, offset, sizes, m_Level, failure, progress);
  const int level = m_Level;
  // Made by each worker on its first job (so that one worker makes none for the others).
  std::vector<std::unique_ptr<Deflaters>> deflaters(m_Workers);
  // Every job made, and those free again (given back once written).
  std::vector<std::unique_ptr<Job>> jobs;
  std::vector<Job*> spare;
  const auto work = [&deflaters, level](Job* job, unsigned worker) {
    if (!deflaters[worker]) deflaters[worker] = std::make_unique<Deflaters>(level);
    Compress(*job, *deflaters[worker], level);
    return true;
  };
  // Last, so that its workers stop before what they use goes.
  InOrderPool<bool> pool(m_Workers, JobsInFlight());
  // Reads each member in blocks, one block ahead by a byte so that the last block is known as
  // such when it is given out.
  for (size_t member = 0; member < paths.size() && !writer.Failed(); ++member) {
    InputFile input;
    if (!input.Open(paths[member])) {
      const DWORD error = GetLastError();
      pool.Drain();
      writer.Fail(member, "cannot be read", error);
      break;
    }
    uint64_t read = 0;
    bool first = true, carried = false;
    unsigned char carry = 0;
    std::vector<unsigned char> window;  // the last 32 KiB of the previous block
    while (!writer.Failed()) {
      if (spare.empty()) {
        jobs.push_back(std::make_unique<Job>());
        spare.push_back(jobs.back().get());
      }
      Job* job = spare.back();
      spare.pop_back();
      job->member = member;
      job->why.clear();
      // Room for what the file's size leaves and a byte to see its end; grown if it grew.
      const uint64_t left = input.Size() > read ? input.Size() - read : 0;
      job->input.clear();
      job->input.resize(static_cast<size_t>(std::min<uint64_t>(kBlock + 1, left + 1)));
      uint32_t have = 0;
      if (carried) job->input[have++] = carry;
      bool readFailed = false;
      for (;;) {
        if (have == job->input.size()) {
          if (have == kBlock + 1) break;
          job->input.resize(std::min<size_t>(size_t{kBlock} + 1, job->input.size() * 2));
        }
        uint32_t got = 0;
        if (!input.ReadSome(job->input.data() + have, static_cast<uint32_t>(job->input.size() - have), got)) {
          readFailed = true;
          break;
        }
        if (got == 0) break;
        have += got;
      }
      if (readFailed) {
        const DWORD error = GetLastError();
        spare.push_back(job);
        pool.Drain();
        writer.Fail(member, "cannot be read", error);
        break;
      }
      job->last = have <= kBlock;
      carried = !job->last;
      if (carried) {
        carry = job->input[kBlock];
        have = kBlock;
      }
      job->input.resize(have);
      job->inputSize = have;
      read += have;
      if (read >= 0xFFFFFFFFu) {
        spare.push_back(job);
        pool.Drain();
        writer.Fail(member, "files of 4 GiB and more cannot be packed");
        break;
      }
      job->memberRead = read;
      job->first = first;
      job->dictionary.assign(window.begin(), window.end());
      if (!job->last) window.assign(job->input.end() - kWindow, job->input.end());
      first = false;
      const bool last = job->last;
      pool.Submit([job, &work](unsigned worker) { return work(job, worker); },
                  [job, &writer, &spare](bool&) {
                    writer.Take(*job);
                    spare.push_back(job);
                  });
      if (last) break;
    }
  }
  pool.Drain();
  return !writer.Failed();
}

}  // namespace PackTool
