// The multimedia clock, the system time and Sleep on POSIX.
#include <sched.h>
#include <unistd.h>
#include <time.h>

#include <cerrno>

#include "Platform/Posix/FileAttributes.h"
#include "Platform/Posix/Win32Time.h"

DWORD WINAPI timeGetTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Unsigned arithmetic: the product wraps exactly like the 32-bit Windows counter.
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                      static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) pause();
  }
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal handler may interrupt the sleep; sleep on for what is left.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME time) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const ULONGLONG ticks = Platform::Posix::FileTimeTicks(now);
  time->dwLowDateTime = static_cast<DWORD>(ticks);
  time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}
