// Captures the lines of DebugReport while it lives (one capture at a time).
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Thread/DebugReport.h"

namespace TestSupport {

// The lines and their lock are statics shared by every instance, so only one capture works at a
// time. The constructor drops old lines and installs Sink, and the destructor puts the previous
// sink back.
class ReportCapture {
 public:
  ReportCapture() {
    std::lock_guard<std::mutex> guard(Lock());
    Lines().clear();
    m_Previous = Marrowstone::Base::Thread::SetDebugReportSink(&Sink);
  }
  ~ReportCapture() { Marrowstone::Base::Thread::SetDebugReportSink(m_Previous); }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  // Swaps the collected lines out under the lock, leaving the list empty for the next Take.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(Lock());
    std::vector<std::string> lines;
    lines.swap(Lines());
    return lines;
  }

 private:
  // Reports may come from any thread, so every access to the lines takes the lock.
  static void Sink(const char* line) {
    std::lock_guard<std::mutex> guard(Lock());
    Lines().push_back(line);
  }
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

  Marrowstone::Base::Thread::DebugReportSink m_Previous;
};

}  // namespace TestSupport
