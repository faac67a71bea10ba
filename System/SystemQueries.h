// The setup's library of free functions for text formatting, paths, Windows version and folder
// queries, drives and the starting of other programs. The framework uses it too.
//
// Every string is a byte string in code page 932. A lead byte (0x81-0x9F, 0xE0-0xFC) and the byte
// after it are one character, so a trail byte is never taken for a backslash, slash, colon or
// letter. A lead byte as the very last byte of a string is taken as a single byte.
// The functions keep no state and may be called from any thread.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "Platform/Win32.h"

namespace Marrowstone::Setup {

// ---- Text ----

// True for a Shift-JIS lead byte: 0x81-0x9F or 0xE0-0xFC.
bool IsLeadByte(unsigned char byte);

// The low 32 bits of value as a signed decimal ("%d").
std::string IntToString(std::int64_t value);

// Formats by the wvsprintfA rules (at most 1023 characters), then removes one final line feed.
std::string FormatText(const char* format, ...);
std::string FormatTextV(const char* format, va_list arguments);

// Copies with every single-byte ASCII letter lowered / raised; other bytes unchanged.
std::string ToLowerAscii(const std::string& text);
std::string ToUpperAscii(const std::string& text);

// Copies with every '/' turned into '\' / every '\' turned into '/'.
std::string ToBackslashes(const std::string& text);
std::string ToForwardSlashes(const std::string& text);

// Removes the second backslash of each doubled pair at position 2 or later, scanning once from
// the front: a run of n backslashes keeps ceil(n/2), and the first two positions are never
// touched (the leading pair of a network path stays).
std::string CollapseBackslashes(const std::string& text);

// ---- Paths ----

// A path is absolute when it starts with two backslashes or contains a colon anywhere.
bool IsAbsolutePath(const std::string& path);

// Empty for an empty path; an absolute path with '/' turned into '\' and doubled backslashes
// collapsed ("." and ".." stay); a relative path resolved against the current folder by
// GetFullPathNameA (empty when that fails or the result does not fit in MAX_PATH).
std::string GetFullPath(const std::string& path);

// The folder of the running program, without a trailing backslash ("C:\Setup", "C:").
std::string GetModuleDirectory();

// The user's application-data folder (CSIDL_APPDATA); empty when the shell cannot tell it.
std::string GetAppDataDirectory();

// The path without its last component: "C:\A\B" and "C:\A\B\" give "C:\A", "C:\A" gives "C:",
// "\\server\share" gives "\\server"; "C:" and "file" stay as they are.
std::string GetParentDirectory(const std::string& path);

// The parts of a path as the C run-time's _splitpath gives them (both '\' and '/' separate):
// drive ("C:" or empty), directory (with its final separator), name, extension (with its dot).
struct PathParts {
  std::string drive;
  std::string directory;
  std::string name;
  std::string extension;
};
PathParts SplitPathParts(const std::string& path);

// folder = drive and directory, its final backslash removed unless only backslashes come before
// it ("C:\" gives "C:", "\" stays); file = name and extension.
void SplitPath(const std::string& path, std::string& folder, std::string& file);

// name = the file name without folder and extension; extension = without its dot, or empty.
void SplitFileName(const std::string& path, std::string& extension, std::string& name);

// "C:\" for an absolute path with a drive letter; empty for a relative path or one without a
// drive (a network path).
std::string GetDriveRoot(const std::string& path);

// Creates one folder: true when it was created or already exists; false for an empty path.
bool CreateOneDirectory(const std::string& path);

// Creates the missing ancestors of path, topmost first, then path itself; the result is that of
// creating path. The path is used as given (not made absolute).
bool CreateDirectoryTree(const std::string& path);

// ---- Windows and drives ----

// The version code of a version record:
//   0 failed or unknown platform          7 NT 4 or older
//   1 Win32s; 9x older than 4 or 4.x      8 NT 5.0
//     with another minor than 0, 10, 90    9 NT 5.1
//   2/3 9x 4.0 (3 when the service-pack   10 NT 5.2
//       text's second byte is B or C)     11 NT 6.x
//   4/5 9x 4.10 (5 when it is A)          12 NT 5.x with minor > 2, NT > 6, 9x > 4
//   6 9x 4.90
// Codes of 11 and more mean elevation by "runas" is available.
int WindowsVersionCodeOf(const OSVERSIONINFOA& info);
// The code of the running system (GetVersionExA); 0 when the query fails.
int GetWindowsVersionCode();

// The bytes available to the caller on the volume of root ("C:\"): GetDiskFreeSpaceExA when
// kernel32.dll exports it (looked up at every call; 0 when it fails, without fallback), else
// GetDiskFreeSpaceA's sectors per cluster x bytes per sector x free clusters, multiplied in
// 32 bits (the product wraps at 2^32, as the old entry point's callers always did); 0 on failure.
std::uint64_t GetDiskFreeBytes(const std::string& root);

// How GetDiskFreeBytes reaches the system; tests replace these to drive each path.
typedef BOOL(WINAPI* GetDiskFreeSpaceExFunction)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                                 PULARGE_INTEGER);
typedef BOOL(WINAPI* GetDiskFreeSpaceFunction)(LPCSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD);
struct DiskFreeSpaceApi {
  // The exported GetDiskFreeSpaceExA, or null when kernel32.dll has none.
  GetDiskFreeSpaceExFunction (*lookupEx)();
  GetDiskFreeSpaceFunction legacy;
};
// The functions in use; the defaults reach the system.
DiskFreeSpaceApi& DiskFreeSpaceFunctions();
// The defaults, to restore after a test.
DiskFreeSpaceApi DefaultDiskFreeSpaceFunctions();

// ---- Starting programs and documents ----

// Starts a command line with CreateProcessA in folder (the current one when empty); when the
// whole line names an existing file and is not quoted, it is quoted first so that a program path
// with blanks stays one argument. Waits for the process to end when wait is set. False for an
// empty line or when the process cannot be started.
bool RunCommandLine(const std::string& commandLine, bool wait, const std::string& folder);

// Starts a program through ShellExecuteExA (verb "runas" from code 11 on, else the default verb)
// with the parameters in folder, waiting for it when wait is set. False when it cannot start.
bool ShellRunProgram(const std::string& file, bool wait, const std::string& folder,
                     const std::string& parameters);

// Opens a file with ShellExecuteA (the default verb when verb is empty); true when the shell
// reports success (a result above 32).
bool ShellOpenFile(HWND owner, const std::string& file, const std::string& verb);

}  // namespace Marrowstone::Setup
