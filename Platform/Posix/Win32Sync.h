// Win32 synchronisation objects off Windows: critical sections, events and mutexes.
//
// Events and mutexes are kernel objects of the one handle table (KernelObject.h), so
// WaitForSingleObject and CloseHandle treat them like every other handle; a handle of another
// kind gives ERROR_INVALID_HANDLE, as a null or closed one does.
//
// Security attributes: null, or attributes without a security descriptor and without
// inheritance. A descriptor or bInheritHandle = TRUE is refused with ERROR_CALL_NOT_IMPLEMENTED
// (objects are private to the user anyway, and handles are never inherited by child processes).
#pragma once

#include "Platform/Posix/Win32Base.h"

// A re-entrant lock for the threads of one process. It holds its lock inline and never
// allocates, so the global allocator may use it; a zero-filled section is a valid, free one.
// The layout is this layer's own: code must only pass it to the functions below.
typedef struct _CRITICAL_SECTION {
  DWORD OwningThread;   // id of the holding thread, 0 when free (read atomically)
  LONG RecursionCount;  // how often the holder has entered it
  alignas(8) unsigned char Lock[48];
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

// Sets up a free section. A null section is ignored.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
// Waits until the section is free or held by the calling thread, then enters it once more.
// A null section is ignored.
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
// Enters without waiting: TRUE when entered, FALSE when another thread holds it (or it is null).
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section);
// Leaves once; the last leave frees the section. Windows leaves a section corrupted when a thread
// that does not hold it leaves it: here such a leave (and a null section) is ignored, so the
// holder keeps it and nothing hangs.
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
// Releases what Initialize set up and leaves the section zero-filled (so a later use finds a
// free section instead of freed memory). A null section is ignored.
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);

// Events: auto-reset (a wait that passes resets it, one waiter per Set) or manual-reset (stays
// signalled until ResetEvent and releases every waiter). Only unnamed events exist: a non-empty
// name is refused with ERROR_CALL_NOT_IMPLEMENTED (an empty name means unnamed, as on Windows).
// On success the last error is ERROR_SUCCESS.
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                           LPCSTR name);
// Signals / resets an event; a handle that is not an event fails with ERROR_INVALID_HANDLE.
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);

// Mutexes, owned by a thread and re-entrant for it (each wait that passes adds one to the
// ownership count, each ReleaseMutex takes one away). When the owning thread ends while it owns
// the mutex, the mutex is abandoned: the next wait that passes gets WAIT_ABANDONED and owns it.
//
// Names (null or empty: unnamed, private to the handle's holders):
// * A name is visible to every process of the same user. While any process has a handle open
//   to it, CreateMutexA with that name opens the same mutex and sets ERROR_ALREADY_EXISTS
//   (the handle is still returned; initialOwner is then ignored); otherwise it creates it and
//   sets ERROR_SUCCESS. Names are case-sensitive byte strings in code page 932; every byte but
//   the backslash (below) may occur, slashes included.
// * "Local\" before a name is the same namespace as no prefix; "Global\" is a namespace of its
//   own. Any other backslash (after skipping the trail bytes of double-byte characters) is a path
//   into folders that do not exist: ERROR_PATH_NOT_FOUND, ERROR_BAD_PATHNAME for a leading one,
//   ERROR_INVALID_NAME when a prefix has no name after it. "Session\<n>\" is not supported
//   (ERROR_PATH_NOT_FOUND).
// * Names longer than MAX_PATH characters (a double-byte character counts as one) fail with
//   ERROR_FILENAME_EXCED_RANGE.
// * Across processes a named mutex is a pair of lock files (flock) named after the hex bytes of
//   the name, in the folder /tmp/ms-mutex-<uid> (one fixed place, so every process of the user
//   agrees whatever its environment). The kernel drops the locks of a process that dies, even by
//   SIGKILL, so the mutex is released; the next owner then gets WAIT_ABANDONED. When that folder
//   is not private to the user (another owner, a link, group or world access) CreateMutexA fails
//   with ERROR_ACCESS_DENIED. The lock files are never removed (removing a lock file that another
//   process is about to lock would split the mutex in two).
// * Differences from Windows: a process that closes its last handle to a mutex it owns gives the
//   mutex up at once (abandoned) instead of when the owning thread ends; a wait with a finite
//   time-out for a mutex owned by another process checks again every few milliseconds.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
// Gives up one count of ownership. Fails with ERROR_NOT_OWNER when the calling thread does not
// own the mutex, ERROR_INVALID_HANDLE when the handle is not a mutex.
BOOL WINAPI ReleaseMutex(HANDLE mutex);

#ifndef SYNCHRONIZE
#  define SYNCHRONIZE 0x00100000u
#endif
// Opens an existing named mutex without creating it and without taking it: only a name that
// some process (this one included) has open is found. Fails with ERROR_FILE_NOT_FOUND when no
// process has the name open, ERROR_INVALID_PARAMETER for a null name, ERROR_INVALID_HANDLE for an
// empty one (it names the folder of the named objects), the name errors of CreateMutexA for a
// malformed one, and ERROR_CALL_NOT_IMPLEMENTED for inheritHandle = TRUE. Success leaves the last
// error unchanged.
// Every handle of this layer may wait and release, so `access` is not examined.
HANDLE WINAPI OpenMutexA(DWORD access, BOOL inheritHandle, LPCSTR name);
