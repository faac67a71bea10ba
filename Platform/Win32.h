// The one header through which the project reaches Win32.
//
// On Windows it is the system's own headers. Elsewhere it declares the subset of Win32 that the
// project uses, implemented in Platform/Posix/ with the documented Win32 behaviour: same results,
// same GetLastError codes. Each area has one header there whose comments state its contract.
#pragma once

#if defined(_WIN32)
#  include <windows.h>
#  include <mmsystem.h>
#  include <objbase.h>
#  include <process.h>
#  include <shellapi.h>
#  include <shlobj.h>
#  include <shlwapi.h>
#  include <commctrl.h>
#else
#  include "Platform/Posix/Win32Base.h"
#  include "Platform/Posix/Win32Format.h"
#  include "Platform/Posix/Win32FileSystem.h"
#  include "Platform/Posix/Win32File.h"
#  include "Platform/Posix/Win32Sync.h"
#  include "Platform/Posix/Win32Thread.h"
#  include "Platform/Posix/Win32Process.h"
#  include "Platform/Posix/Win32System.h"
#  include "Platform/Posix/Win32Time.h"
#  include "Platform/Posix/Win32Ui.h"
#endif

namespace Platform {
// Which implementation of Win32 this build runs on; tests use it to mark known differences.
// kCurrent is the build's (Windows or Posix); whether a Windows build runs under Wine is told at
// run time (TestSupport::RunsOn), since the same program runs on both.
enum class Kind { Windows, Wine, Posix };
#if defined(_WIN32)
inline constexpr Kind kCurrent = Kind::Windows;
#else
inline constexpr Kind kCurrent = Kind::Posix;
#endif
}  // namespace Platform
