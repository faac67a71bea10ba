// The framework's diagnostic report: a printf-style line that goes to the debug output object.
#pragma once

#include <cstdarg>

namespace Marrowstone::Base::Thread {

// Formats by the rules of wvsprintfA into a 2048-byte buffer (wvsprintfA itself writes at most
// 1024 characters), removes a line feed that ends the text, and hands the line to the sink.
// Safe from any thread, during static construction and destruction, and from the allocator:
// it neither allocates nor takes a lock. A null format reports nothing.
void DebugReport(const char* format, ...);
void DebugReportV(const char* format, va_list arguments);

// Where formatted lines go: one function that receives every line.
using DebugReportSink = void (*)(const char* line);
// Installs a sink (for tests) and returns the one it replaces; null restores the debug output
// object's entry.
DebugReportSink SetDebugReportSink(DebugReportSink sink);

}  // namespace Marrowstone::Base::Thread
