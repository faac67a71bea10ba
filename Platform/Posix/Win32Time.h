// Win32 time subset off Windows: the multimedia millisecond clock, the system time and Sleep.
#pragma once

#include "Platform/Posix/Win32Base.h"

// Milliseconds of a monotonic clock (it never goes back and does not follow changes of the wall
// clock), as an unsigned 32-bit value that wraps to 0 after 2^32 - 1 ms (about 49.7 days), as the
// multimedia timer does on Windows. Callers take differences in unsigned 32-bit arithmetic.
// Resolution: 1 ms. Never fails and sets no error.
DWORD WINAPI timeGetTime();

// Suspends the calling thread for at least `milliseconds`. 0 gives up the rest of the time slice
// to other ready threads and returns at once; INFINITE sleeps for ever. Sets no error.
void WINAPI Sleep(DWORD milliseconds);

// The wall clock (UTC) as a file time: 100-ns intervals since 1601-01-01, the unit file times
// have. Follows changes of the wall clock. Never fails and sets no error.
void WINAPI GetSystemTimeAsFileTime(LPFILETIME time);
