// Win32 file handles off Windows: CreateFileA, ReadFile, WriteFile, SetFilePointer, GetFileSize,
// FlushFileBuffers. A file handle is a kernel object of the one handle table: CloseHandle
// closes it, WaitForSingleObject finds it signalled. Paths follow Win32FileSystem.h.
//
// Share modes are enforced across handles and processes (ShareModes.h): a handle with read,
// write or delete access records it, and what its share mode denies; an open whose access a
// handle denies, or whose share mode denies an existing handle's access, fails with
// ERROR_SHARING_VIOLATION. A handle without any of these accesses is neither checked nor
// recorded. The records vanish with the handle, also when its process is killed.
#pragma once

#include "Platform/Posix/Win32Base.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

// Access: GENERIC_READ, GENERIC_WRITE (GENERIC_ALL both; the file-specific read, write and
// append rights count as read and write; DELETE as delete); other rights are accepted and
// grant nothing. Dispositions and their results:
//   CREATE_NEW         existing: ERROR_FILE_EXISTS
//   CREATE_ALWAYS      existing: truncated, last error ERROR_ALREADY_EXISTS
//   OPEN_EXISTING      missing: ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND: missing folder)
//   OPEN_ALWAYS        existing: last error ERROR_ALREADY_EXISTS
//   TRUNCATE_EXISTING  missing: ERROR_FILE_NOT_FOUND; existing: truncated
// Success otherwise sets ERROR_SUCCESS; another disposition fails with ERROR_INVALID_PARAMETER.
// A new file gets FILE_ATTRIBUTE_READONLY, _HIDDEN and _SYSTEM from `flags` (other attributes
// are accepted and ignored); an existing one keeps its own. A folder fails with
// ERROR_ACCESS_DENIED unless FILE_FLAG_BACKUP_SEMANTICS opens it (then only OPEN_EXISTING and
// OPEN_ALWAYS). Write access to, or replacing, a read-only file fails with ERROR_ACCESS_DENIED.
// "name\\" fails with ERROR_INVALID_NAME. Flags: FILE_FLAG_WRITE_THROUGH writes synchronously,
// FILE_FLAG_DELETE_ON_CLOSE deletes the file when the handle closes (by the name it was opened
// by, and only while that name still is the file: one moved away stays), FILE_FLAG_NO_BUFFERING,
// _RANDOM_ACCESS and _SEQUENTIAL_SCAN are accepted as hints; FILE_FLAG_OVERLAPPED (no
// asynchronous I/O here) is refused with ERROR_INVALID_PARAMETER. Security attributes and the
// template are ignored. The share bits beyond read, write and delete are ignored.
// A FIFO or socket is refused with ERROR_NO_SUCH_DEVICE at once (opening never waits for a peer).
// A device (the NUL device, a device node) opens for reading and writing but is never truncated,
// given attributes or deleted on close.
HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                          HANDLE templateFile);
// Synchronous only: an OVERLAPPED fails with ERROR_INVALID_PARAMETER. The count (optional) is
// set to 0 first. Reading needs read access, writing write access (else ERROR_ACCESS_DENIED).
// Reading at or past the end succeeds with 0 bytes; writing past it extends the file.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                      LPOVERLAPPED overlapped);
// Moves the pointer from FILE_BEGIN, FILE_CURRENT or FILE_END by `distance` (with `distanceHigh`
// as the high 32 bits when given, else sign-extended) and returns the new position's low part
// (the high part into `distanceHigh`). Fails with INVALID_SET_FILE_POINTER and
// ERROR_NEGATIVE_SEEK before the start (the pointer stays), ERROR_INVALID_PARAMETER for another
// method. A successful low part of 0xFFFFFFFF sets NO_ERROR, so callers can tell.
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
// The size's low part (high part into `sizeHigh`); a low part of 0xFFFFFFFF sets NO_ERROR.
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh);
// Needs write access (else ERROR_ACCESS_DENIED).
BOOL WINAPI FlushFileBuffers(HANDLE file);

typedef enum _FILE_INFO_BY_HANDLE_CLASS { FileBasicInfo = 0 } FILE_INFO_BY_HANDLE_CLASS;

typedef struct _FILE_BASIC_INFO {
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  DWORD FileAttributes;
} FILE_BASIC_INFO, *PFILE_BASIC_INFO;

// What a file handle refers to. The creation time is the modification time (POSIX keeps no
// creation time). A handle that is no file fails with ERROR_INVALID_HANDLE.
// Only FileBasicInfo is known (another class fails with ERROR_INVALID_PARAMETER; a buffer
// smaller than FILE_BASIC_INFO with ERROR_BAD_LENGTH). ChangeTime is the inode's change time,
// which every write, truncation, rename and attribute change sets and no caller can set back.
BOOL WINAPI GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS informationClass,
                                         LPVOID information, DWORD size);

typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

// What a file handle refers to, as GetFileInformationByHandleEx's times and attributes, plus its
// identity: the volume serial number (from the file system's device number) and the file index
// (the inode number), so that two handles are of one file exactly when the serial number and
// both index parts are equal. A handle that is no file fails with ERROR_INVALID_HANDLE; a null
// `information` with ERROR_INVALID_PARAMETER.
BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);

#define FILE_TYPE_UNKNOWN 0x0000u
#define FILE_TYPE_DISK 0x0001u
#define FILE_TYPE_CHAR 0x0002u
#define FILE_TYPE_PIPE 0x0003u

// What a file handle reads and writes: FILE_TYPE_DISK for a file or folder, FILE_TYPE_CHAR for
// a device (the NUL device among them). (This layer never opens pipes or sockets.) A handle that
// is no file gives FILE_TYPE_UNKNOWN with ERROR_INVALID_HANDLE.
DWORD WINAPI GetFileType(HANDLE file);
