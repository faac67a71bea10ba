// Where the allocators' leak reports go.
//
// The allocators check for leaks when they are destroyed (at process exit for the process's own
// instances) and hand each finding to ReportLeak. By default that is a system-modal error message
// box without owner; tests install their own reporter so that no box is ever shown.
#pragma once

namespace Marrowstone::Base::Allocator {

// One leak report: caption and text are CP932 byte strings.
using LeakReporter = void (*)(const char* caption, const char* text);

// Shows one report through the installed reporter.
void ReportLeak(const char* caption, const char* text);

// Installs `reporter` (null: the message box again) and returns the one it replaces.
LeakReporter SetLeakReporter(LeakReporter reporter);

// The default reporter: MessageBoxA(no owner, text, caption, MB_SYSTEMMODAL | MB_ICONERROR).
void ShowLeakMessageBox(const char* caption, const char* text);

}  // namespace Marrowstone::Base::Allocator
