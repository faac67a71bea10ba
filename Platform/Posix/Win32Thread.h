// Win32 threads off Windows: the C run-time's _beginthreadex/_endthreadex and the thread calls
// of the kernel that the project uses.
//
// A thread handle is a kernel object of the one handle table: WaitForSingleObject on it passes
// once the thread has ended (for every waiter, and again later), CloseHandle drops the handle
// and leaves the thread running. Ended means that nothing of the thread runs any more, as on
// Windows: its start routine has returned, its thread-local destructors have run and it has let
// go of everything of the layer it held (the layer joins it before the wait passes).
#pragma once

#include <cstdint>

#include "Platform/Posix/Win32Base.h"

#ifndef CREATE_SUSPENDED
#  define CREATE_SUSPENDED 0x00000004u
#endif
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#ifndef STILL_ACTIVE
#  define STILL_ACTIVE 259u
#endif

// Priority levels of Windows. Only these levels exist; others fail with ERROR_INVALID_PARAMETER.
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

// Starts `start(argument)` on a new thread and returns its handle (0 on failure).
// * stackSize: 0 gives the default stack; other sizes are honoured (rounded up to whole pages,
//   at least the system minimum). Sizes above 1 GiB, which a 32-bit process cannot reserve,
//   fail with ERROR_NOT_ENOUGH_MEMORY and errno EINVAL.
// * initFlag: 0 or CREATE_SUSPENDED, optionally with STACK_SIZE_PARAM_IS_A_RESERVATION; other
//   bits fail with ERROR_INVALID_PARAMETER and errno EINVAL. A suspended thread runs nothing of
//   `start` until ResumeThread brings its suspend count to 0.
// * threadId (may be null) receives the id that GetCurrentThreadId returns on the new thread; it
//   is known when the call returns.
// * A null `start` fails with errno EINVAL (the last error is left alone, as the run-time does).
// * security: as for the synchronisation objects (Win32Sync.h).
// The thread's exit code is the value `start` returns or the value given to _endthreadex.
uintptr_t __cdecl _beginthreadex(void* security, unsigned stackSize,
                                 unsigned(__stdcall* start)(void*), void* argument,
                                 unsigned initFlag, unsigned* threadId);
// Ends the calling thread with an exit code. The stack is unwound (destructors run), which
// Windows does not do; code must not rely on either.
[[noreturn]] void __cdecl _endthreadex(unsigned exitCode);

// Suspend counts. ResumeThread takes one from the count (not below 0) and returns the count
// before. SuspendThread adds one and returns the count before, but a thread can only be held
// where it waits for its count to reach 0, which off Windows is before it starts or, for the
// calling thread itself, at once:
// * a thread created suspended that has not started yet: honoured;
// * the calling thread's own handle: honoured, the call returns when another thread resumes it;
// * any other running thread: refused, (DWORD)-1 with ERROR_CALL_NOT_IMPLEMENTED;
// * a thread that has ended: (DWORD)-1 with ERROR_ACCESS_DENIED, as on Windows.
// The count is at most 127 (MAXIMUM_SUSPEND_COUNT); one more suspend fails with
// ERROR_SIGNAL_REFUSED. A handle that is not a thread gives (DWORD)-1 with ERROR_INVALID_HANDLE.
#define MAXIMUM_SUSPEND_COUNT 127
DWORD WINAPI SuspendThread(HANDLE thread);
DWORD WINAPI ResumeThread(HANDLE thread);

// Priority levels are kept per thread and reported back, also after the thread ended; the
// operating system's scheduling is not changed (an unprivileged process could lower a thread's
// priority but never raise it again). Bad handles: THREAD_PRIORITY_ERROR_RETURN / FALSE with
// ERROR_INVALID_HANDLE.
int WINAPI GetThreadPriority(HANDLE thread);
BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);

// A new handle of a thread the layer started, found by its id: waits on it pass once the thread
// has ended, as with the handle _beginthreadex gave. Every right is granted, whatever was asked;
// on Windows a handle can do only what its access allows (GetExitCodeThread needs
// THREAD_QUERY_INFORMATION), so ask for what the handle is used for. The thread must still run
// or have a handle open; otherwise, and for threads the layer did not start (the process's
// first thread), ERROR_INVALID_PARAMETER. An inheritable handle fails with
// ERROR_CALL_NOT_IMPLEMENTED: there is no child that could inherit it.
#ifndef SYNCHRONIZE
#  define SYNCHRONIZE 0x00100000u
#endif
#define THREAD_QUERY_INFORMATION 0x0040u
HANDLE WINAPI OpenThread(DWORD desiredAccess, BOOL inheritHandle, DWORD threadId);

// STILL_ACTIVE until the thread has ended as a wait sees it, its exit code afterwards. A null exitCode fails with
// ERROR_INVALID_PARAMETER (Windows would fault).
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
