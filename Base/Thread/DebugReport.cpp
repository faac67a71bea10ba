#include "Base/Thread/DebugReport.h"

#include <atomic>
#include <cstring>

#include "Platform/Win32.h"

namespace Marrowstone::Base::Thread {

namespace {

// The entry of the debug output object: every report ends here unless a test installed a sink
// of its own. That object's outputs are off, so the line has no visible effect.
void DeliverToDebugOutput(const char* line) { static_cast<void>(line); }

std::atomic<DebugReportSink> g_Sink{&DeliverToDebugOutput};

const size_t kBufferSize = 2048;

}  // namespace

void DebugReportV(const char* format, va_list arguments) {
  if (!format) return;
  char buffer[kBufferSize];
  buffer[0] = '\0';
  wvsprintfA(buffer, format, arguments);
  buffer[kBufferSize - 1] = '\0';
  const size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] == '\n') buffer[length - 1] = '\0';
  g_Sink.load(std::memory_order_acquire)(buffer);
}

void DebugReport(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  DebugReportV(format, arguments);
  va_end(arguments);
}

DebugReportSink SetDebugReportSink(DebugReportSink sink) {
  return g_Sink.exchange(sink ? sink : &DeliverToDebugOutput, std::memory_order_acq_rel);
}

}  // namespace Marrowstone::Base::Thread
