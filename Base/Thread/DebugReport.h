// The framework's diagnostic report: a printf-style line that goes to the debug output object.
#pragma once

#include <cstdarg>

namespace Marrowstone::Base::Thread {

// Formats by the rules of wvsprintfA into a 2048-byte buffer (wvsprintfA itself writes at most
// 1024 characters), removes a line feed that ends the text, and hands the line to the sink.
// The formatting neither allocates nor takes a lock. The line then goes to the debug output
// object, which the first report creates (with its timer thread) and which serialises its
// callers; a report during that object's construction or after its destruction at exit is
// dropped. A null format reports nothing.
void DebugReport(const char* format, ...);
void DebugReportV(const char* format, va_list arguments);

// Where formatted lines go: one function that receives every line.
using DebugReportSink = void (*)(const char* line);
// Installs a sink (for tests) and returns the one it replaces; null restores the debug output
// object's entry.
DebugReportSink SetDebugReportSink(DebugReportSink sink);

// The debug output object's entry. That object stands above this module, so its module registers
// the entry before main: `open` makes the object unless it exists, `output` hands it one line.
// Until then reports are dropped.
struct DebugOutputEntry {
  void (*open)();
  DebugReportSink output;
};
void RegisterDebugOutput(const DebugOutputEntry& entry);
// Makes the debug output object now (the application initializer's start-up asks for it).
void OpenDebugOutput();

}  // namespace Marrowstone::Base::Thread
