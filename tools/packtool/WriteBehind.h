// Writes to a CReplacingWriter on a thread of its own, so that making the bytes (unpacking a big
// member) and writing them overlap. At most kDepth pieces wait at a time; Write blocks while they
// do, so memory stays bounded. Once a write fails, Write and Finish return false and what is left
// is dropped; the caller then abandons the writer as usual.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Base/File/CReplacingWriter.h"

namespace PackTool {

class WriteBehind {
 public:
  static constexpr size_t kDepth = 4;

  // `writer` is not to be touched by anyone else until Finish has returned.
  explicit WriteBehind(Marrowstone::Base::File::CReplacingWriter& writer);
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind();

  // Copies the bytes and queues them; false when an earlier write has failed.
  bool Write(const unsigned char* bytes, uint32_t count);
  // Waits until everything queued is written; false when a write failed.
  bool Finish();

 private:
  void Serve();

  Marrowstone::Base::File::CReplacingWriter& m_Writer;
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  std::deque<std::vector<unsigned char>> m_Queued;
  std::vector<std::vector<unsigned char>> m_Spare;  // written pieces, for reuse
  bool m_Failed = false;
  bool m_Closing = false;
  bool m_Finished = false;
  std::thread m_Thread;
};

}  // namespace PackTool
