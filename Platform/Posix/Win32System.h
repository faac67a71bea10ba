// Win32 system queries off Windows: module path and handle, exported-function lookup, version,
// error mode, the shell's special folders, COM initialisation.
#pragma once

#include "Platform/Posix/Win32Base.h"

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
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
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);

#define SEM_FAILCRITICALERRORS 0x0001u
#define SEM_NOGPFAULTERRORBOX 0x0002u
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004u
#define SEM_NOOPENFILEERRORBOX 0x8000u
UINT WINAPI SetErrorMode(UINT mode);

// Sets (or, with a null value, removes) a variable of the process environment, which processes
// started later inherit.
BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value);

// Shell special folders.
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
