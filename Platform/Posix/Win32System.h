// Win32 system queries off Windows: module path and handle, exported-function lookup, version,
// error mode, environment, the shell's special folders, COM initialisation.
#pragma once

#include "Platform/Posix/Win32Base.h"

// The running program (/proc/self/exe) as a Windows path. Only the program's own module (null or
// GetModuleHandleA(nullptr)) is known; others fail with ERROR_MOD_NOT_FOUND. As on Windows XP
// and Wine: success returns the length and sets ERROR_SUCCESS; a buffer that cannot hold the path
// and its NUL receives the first `size` characters without a NUL, and the call returns size with
// ERROR_INSUFFICIENT_BUFFER (0 for size 0).
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// Null names the program. "kernel32.dll" (any letter case; ".dll" may be left out; a folder part
// is ignored) names a stand-in module whose exports are the layer's own functions. Any other
// name fails with ERROR_MOD_NOT_FOUND.
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
// kernel32's exports: GetDiskFreeSpaceA and GetDiskFreeSpaceExA. Another name, a look-up by
// ordinal or a look-up in the program's module fails with ERROR_PROC_NOT_FOUND; an unknown
// module with ERROR_MOD_NOT_FOUND.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
// An NT 6.1 record (build 7601, "Service Pack 1"). The size field must be that of this record
// or of the extended one (8 bytes more, filled too), else ERROR_INSUFFICIENT_BUFFER.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);

#define SEM_FAILCRITICALERRORS 0x0001u
#define SEM_NOGPFAULTERRORBOX 0x0002u
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004u
#define SEM_NOOPENFILEERRORBOX 0x8000u
// Remembers the mode (process-wide) and returns the previous one; nothing else changes off
// Windows, which has no error boxes. The first call returns 0.
UINT WINAPI SetErrorMode(UINT mode);

// Sets (or, with a null value, removes) a variable of the process environment, which processes
// started later inherit.
BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value);

// Shell special folders. Only CSIDL_APPDATA is known: the XDG data home ($XDG_DATA_HOME when it
// is an absolute path, else $HOME/.local/share) as a Windows path; it is not created. Another
// folder gives E_INVALIDARG and a null list. SHGetMalloc's allocator (malloc/free, never freed
// itself) frees the item list. SHGetPathFromIDListA fails for a null or foreign list without
// setting the last error.
#define CSIDL_APPDATA 0x001a
typedef struct _ITEMIDLIST ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
struct IMalloc {
  virtual HRESULT WINAPI QueryInterface(const void* iid, void** object) = 0;
  virtual ULONG WINAPI AddRef() = 0;
  virtual ULONG WINAPI Release() = 0;
  virtual void* WINAPI Alloc(SIZE_T size) = 0;
  virtual void* WINAPI Realloc(void* block, SIZE_T size) = 0;
  virtual void WINAPI Free(void* block) = 0;
  virtual SIZE_T WINAPI GetSize(void* block) = 0;
  virtual int WINAPI DidAlloc(void* block) = 0;
  virtual void WINAPI HeapMinimize() = 0;
 protected:
  ~IMalloc() = default;
};
typedef IMalloc* LPMALLOC;
HRESULT WINAPI SHGetMalloc(LPMALLOC* malloc);
HRESULT WINAPI SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list);
BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);

// COM initialisation: counted per thread; S_OK for the first call of a thread, S_FALSE after.
HRESULT WINAPI CoInitialize(LPVOID reserved);
void WINAPI CoUninitialize();

// ---- Entry point of windowed programs (WinMain.cpp) ----
// A program that defines WinMain and no main gets the layer's main, as a Windows linker starts
// a windowed program at WinMain: it is called with the program's module handle, a null previous
// instance, the arguments after the program's name joined into one command line (each argument
// quoted when it holds a blank or a tab or is empty; bytes passed on unchanged) and
// SW_SHOWNORMAL, and its result is the exit code.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand);

// ---- Virtual memory (Memory.cpp) ----
// Only what hands out whole zeroed pages: VirtualAlloc with a null address, MEM_COMMIT |
// MEM_RESERVE and PAGE_READWRITE maps fresh anonymous pages (zero, and costing nothing until
// first touched), answering null with ERROR_NOT_ENOUGH_MEMORY when the system has none; any other
// address, type or protection fails with ERROR_INVALID_PARAMETER. VirtualFree with MEM_RELEASE and
// size 0 unmaps a block VirtualAlloc returned (its base address only); anything else fails with
// ERROR_INVALID_PARAMETER.
#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_RELEASE 0x00008000u
#define PAGE_READWRITE 0x04u
LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protection);
BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);
