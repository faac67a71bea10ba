// Win32 file-system subset off Windows: drives, Windows paths, folders, attributes, searches,
// drive types and free space.
//
// Paths are Windows paths in code page 932, with the rules of the ...A functions:
// * "\" and "/" separate; "." and ".." apply ("..", never past a root); the last component
//   loses trailing dots and blanks, a folder component one trailing dot. "X:name" continues
//   drive X's current folder, "\name" the current drive's root. A Shift-JIS trail byte 0x5C
//   is never a separator; a lead byte that ends a path alone is dropped.
// * Drive Z: is the POSIX root; further drives and CD-ROM drives are configured by the layer's
//   environment variable MS_WIN32_DRIVES (see PathMap.h). A name in the root of an unmapped
//   drive is not found (ERROR_FILE_NOT_FOUND), its root and anything deeper not found as a path
//   (ERROR_PATH_NOT_FOUND). UNC paths ("\\server\share") map to nothing: ERROR_PATH_NOT_FOUND.
// * A path of more than MAX_PATH characters (a double-byte character counts once) fails with
//   ERROR_FILENAME_EXCED_RANGE, even when ".." would shorten it.
// * Names are converted to UTF-8 only at the POSIX call; a name that code page 932 cannot
//   convert, or with a character Windows refuses (< > : " | ? * or a control character), fails
//   with ERROR_INVALID_NAME. A name that exists with other letter case (ASCII letters) is found.
// * "NUL" (as a last component, with any extension) is the null device; other DOS device names
//   are not found.
// * A path missing its last component fails with ERROR_FILE_NOT_FOUND, one missing an earlier
//   component (or with a file as a folder) with ERROR_PATH_NOT_FOUND; an empty path with
//   ERROR_PATH_NOT_FOUND unless a function says otherwise.
#pragma once

#include "Platform/Posix/Win32Base.h"

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

// Functions that return a string answer its length without the NUL when it fits the buffer,
// otherwise the size needed including the NUL (the buffer untouched).

// The current folder as a full path without a trailing backslash (except a root, "C:\\"). The
// process starts in its POSIX working folder's Windows path.
DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
// Makes an existing folder current, kept as written ("X:" alone keeps drive X's current folder),
// and changes the POSIX working folder with it. The folder is also recorded as its drive's
// current folder for "X:name" paths while another drive is current. Errors: ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY (a file), ERROR_INVALID_NAME (empty path).
BOOL WINAPI SetCurrentDirectoryA(LPCSTR path);
// The full path by the rules above (the file system is not consulted; wildcards pass). filePart
// (optional) gets the last component, or null when the result ends with a backslash or is a
// device. A result of MAX_PATH characters or more fails with ERROR_FILENAME_EXCED_RANGE; a null
// or empty path returns 0 and leaves the last error alone.
DWORD WINAPI GetFullPathNameA(LPCSTR path, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
// The temporary folder ($TMPDIR, else /tmp) with a trailing backslash.
DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer);
// Security attributes are ignored. Errors: ERROR_ALREADY_EXISTS (a file or folder of that name),
// ERROR_PATH_NOT_FOUND (the parent is missing).
BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes);
// A symbolic link to a folder is removed itself, never its target. Errors: ERROR_DIR_NOT_EMPTY,
// ERROR_DIRECTORY (a file), ERROR_SHARING_VIOLATION (the current folder, which Windows holds
// open), ERROR_INVALID_NAME (empty path).
BOOL WINAPI RemoveDirectoryA(LPCSTR path);
// A symbolic link (also one whose target is gone) is deleted itself, never its target. Errors:
// ERROR_ACCESS_DENIED (a folder or a read-only file), ERROR_SHARING_VIOLATION (a handle
// open without FILE_SHARE_DELETE), ERROR_INVALID_NAME ("file\\"), ERROR_INVALID_PARAMETER (a
// device, by a DOS name such as "NUL" or by its path, a FIFO or a socket: never deleted).
BOOL WINAPI DeleteFileA(LPCSTR path);
// Moves a file or folder by rename(), so a replacement is atomic. Without
// MOVEFILE_REPLACE_EXISTING an existing target fails with ERROR_ALREADY_EXISTS; with it a folder
// or read-only target fails with ERROR_ACCESS_DENIED. A target that is the same file in other
// letter case renames to the new spelling. Across file systems: ERROR_NOT_SAME_DEVICE unless
// MOVEFILE_COPY_ALLOWED (files only: copied, then the source deleted). Source or target held
// without FILE_SHARE_DELETE: ERROR_SHARING_VIOLATION. Other flags and a null target (delayed
// deletion) are refused with ERROR_INVALID_PARAMETER. Devices, FIFOs and sockets are never
// moved, renamed or replaced: as the source ERROR_INVALID_PARAMETER, a DOS device name ("NUL",
// "con.txt") as the target ERROR_BAD_DEV_TYPE, an existing one as the target
// ERROR_ACCESS_DENIED. A symbolic link moves as the link, never its target.
BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags);
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u
// Copies a file with its permissions (a program stays runnable); with failIfExists an existing
// target fails with ERROR_FILE_EXISTS. A source or target held by a handle that denies reading
// or writing it, and a target that is the source itself, fail with ERROR_SHARING_VIOLATION.
// Only files are copied: a source that is a device, FIFO or socket fails with
// ERROR_INVALID_PARAMETER. A device as the target (the NUL device) is written into, never
// truncated, given permissions or deleted; a FIFO or socket as the target fails with
// ERROR_NO_SUCH_DEVICE.
BOOL WINAPI CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists);
// Attributes (see FileAttributes.h): folders report FILE_ATTRIBUTE_DIRECTORY; files always
// FILE_ATTRIBUTE_ARCHIVE, with READONLY, HIDDEN and SYSTEM as set. A symbolic link reports its
// target's attributes and FILE_ATTRIBUTE_REPARSE_POINT, as a Windows symbolic link does, so
// that a tree walk can leave it alone. "file\\" fails with ERROR_PATH_NOT_FOUND.
DWORD WINAPI GetFileAttributesA(LPCSTR path);
// Keeps READONLY (files only: the write permission bits), HIDDEN and SYSTEM (an extended
// attribute, where the file system has them); other bits are ignored, NORMAL clears.
BOOL WINAPI SetFileAttributesA(LPCSTR path, DWORD attributes);

// Searches the folder of `pattern` for names matching its last component: '*' any run of
// characters, '?' exactly one, ASCII letters in any case; a trailing '.' of the pattern is
// dropped, and ".*" or "*" at the end also match nothing, so "*.*" matches names without a dot.
// "." and ".." come first, except at a drive's root; the rest in name order. Names that code
// page 932 cannot represent are not listed. Errors: ERROR_FILE_NOT_FOUND (no match, or nothing
// to match as in "C:\\dir\\"), ERROR_PATH_NOT_FOUND (no such folder), ERROR_INVALID_NAME (the
// folder is a file, or has wildcards). A search handle is no kernel object: close it with
// FindClose (CloseHandle refuses it with ERROR_INVALID_HANDLE, FindClose refuses other handles).
HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
// ERROR_NO_MORE_FILES after the last entry.
BOOL WINAPI FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data);
BOOL WINAPI FindClose(HANDLE search);

// The type of the drive a path starts with ("C:\\", "C:", "C:\\dir"; null: the current drive):
// DRIVE_FIXED for Z: and mapped drives, DRIVE_CDROM for those declared CD-ROMs,
// DRIVE_NO_ROOT_DIR for unmapped letters and anything else.
UINT WINAPI GetDriveTypeA(LPCSTR root);
// The volume of a folder ("C:\\", "C:", any folder; null: the current one) in 512-byte sectors
// and clusters of the volume's block size. Cluster counts above 32 bits are not wrapped: the
// cluster grows instead. Errors as GetDiskFreeSpaceExA.
BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                              LPDWORD freeClusters, LPDWORD totalClusters);
// Free bytes for the caller, total bytes and free bytes of the volume of an existing folder
// (null: the current one); every output is optional. Errors: ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY (a file).
BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeBytesAvailableToCaller,
                                PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes);

// Shell light-weight utilities: whether a file or folder exists; whether a folder exists
// (FILE_ATTRIBUTE_DIRECTORY when it does). Null gives FALSE.
BOOL WINAPI PathFileExistsA(LPCSTR path);
BOOL WINAPI PathIsDirectoryA(LPCSTR path);
