/*
 * Moves byte pieces from the caller to a worker thread that writes them to the replacing writer in
 * queue order. Write fills a recycled buffer taken from m_Spare and appends it to m_Queued; Serve
 * takes pieces from the front, writes them and hands the buffers back to m_Spare. One mutex and
 * one condition variable guard both lists and every flag.
 */
#include "tools/packtool/WriteBehind.h"

#include <utility>

namespace PackTool {

WriteBehind::WriteBehind(Marrowstone::Base::File::CReplacingWriter& writer)
    : m_Writer(writer), m_Thread([this] { Serve(); }) {}

WriteBehind::~WriteBehind() { Finish(); }

bool WriteBehind::Write(const unsigned char* bytes, uint32_t count) {
  std::vector<unsigned char> piece;
  {
    std::unique_lock<std::mutex> lock(m_Lock);
    // Waits while kDepth pieces are already queued; a failure also ends the wait, so the caller
    // stops early.
    m_Changed.wait(lock, [this] { return m_Failed || m_Queued.size() < kDepth; });
    if (m_Failed) return false;
    if (!m_Spare.empty()) {
      piece = std::move(m_Spare.back());
      m_Spare.pop_back();
    }
  }
  // Copied outside the lock so the worker keeps writing meanwhile; assign reuses the spare
  // buffer's capacity.
  piece.assign(bytes, bytes + count);
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Queued.push_back(std::move(piece));
  }
  m_Changed.notify_all();
  return true;
}

bool WriteBehind::Finish() {
  if (!m_Finished) {
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      m_Closing = true;
    }
    m_Changed.notify_all();
    m_Thread.join();
    m_Finished = true;
  }
  return !m_Failed;
}

void WriteBehind::Serve() {
  for (;;) {
    std::vector<unsigned char> piece;
    {
      std::unique_lock<std::mutex> lock(m_Lock);
      m_Changed.wait(lock, [this] { return m_Closing || !m_Queued.empty(); });
      // Empty here only when closing, so Finish's join returns once the queue has drained.
      if (m_Queued.empty()) return;
      piece = std::move(m_Queued.front());
      m_Queued.pop_front();
    }
    // After a failure the rest is dropped unwritten.
    const bool written = m_Failed || m_Writer.Write(piece.data(), static_cast<uint32_t>(piece.size()));
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      if (!written) m_Failed = true;
      m_Spare.push_back(std::move(piece));
    }
    m_Changed.notify_all();
  }
}

}  // namespace PackTool
