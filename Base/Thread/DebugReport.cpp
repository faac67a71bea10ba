#include "Base/Thread/DebugReport.h"

#include <atomic>

#include "Base/Template/function_callback.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Base::Thread {

namespace {

// The debug output object's entry, registered by its module.
std::atomic<void (*)()> g_Open{nullptr};
std::atomic<DebugReportSink> g_Output{nullptr};

// Every report ends here unless a test installed a sink of its own. The first report creates
// the debug output object. A report made while it is being built (on the building thread) or
// after it was destroyed at exit is dropped. The object's outputs are off, so the line has no
// visible effect.

void DeliverToDebugOutput(const char* line) {
  if (const DebugReportSink output = g_Output.load(std::memory_order_acquire)) output(line);
}

std::atomic<DebugReportSink> g_Sink{&DeliverToDebugOutput};

const size_t kBufferSize = 2048;
static_assert(kBufferSize >= Setup::kFormatBufferSize);

// The callback objects stand below this module and report through it.
const bool g_CallbackReportRegistered = (Template::RegisterCallbackReport(&DebugReport), true);

}  // namespace

void DebugReportV(const char* format, va_list arguments) {
  if (!format) return;
  char buffer[kBufferSize];
  Setup::FormatLineV(buffer, sizeof buffer, format, arguments);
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

void RegisterDebugOutput(const DebugOutputEntry& entry) {
  g_Open.store(entry.open, std::memory_order_release);
  g_Output.store(entry.output, std::memory_order_release);
}

void OpenDebugOutput() {
  if (void (*const open)() = g_Open.load(std::memory_order_acquire)) open();
}

}  // namespace Marrowstone::Base::Thread
