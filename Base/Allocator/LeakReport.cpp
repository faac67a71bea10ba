#include "Base/Allocator/LeakReport.h"

#include <atomic>

#include "Platform/Win32.h"

namespace Marrowstone::Base::Allocator {

namespace {
// Constant-initialised, so reports work during static initialisation and at exit alike.
std::atomic<LeakReporter> g_Reporter{&ShowLeakMessageBox};
}  // namespace

void ShowLeakMessageBox(const char* caption, const char* text) {
  MessageBoxA(nullptr, text, caption, MB_SYSTEMMODAL | MB_ICONERROR);
}

void ReportLeak(const char* caption, const char* text) {
  g_Reporter.load()(caption, text);
}

LeakReporter SetLeakReporter(LeakReporter reporter) {
  return g_Reporter.exchange(reporter ? reporter : &ShowLeakMessageBox);
}

}  // namespace Marrowstone::Base::Allocator
