// The Windows attributes of files and folders off Windows. Internal to the layer.
//
// FILE_ATTRIBUTE_HIDDEN and _SYSTEM are kept in the extended attribute "user.mswin32.attributes"
// (hexadecimal text) where the file system has extended attributes; elsewhere setting them
// succeeds without effect. FILE_ATTRIBUTE_READONLY of a file is its lack of write permission
// bits (a file whose owner may not write it is read-only), so the mark is seen by other programs
// and survives on any file system. As Windows does, a file always reports
// FILE_ATTRIBUTE_ARCHIVE, and a folder reports FILE_ATTRIBUTE_DIRECTORY and never READONLY.
// Devices (the NUL device) report FILE_ATTRIBUTE_ARCHIVE and store nothing.
#pragma once

#include <sys/stat.h>

#include <string>

#include "Platform/Posix/Win32Base.h"

namespace Platform::Posix {

// A POSIX time as a Windows file time: 100-ns intervals since 1601-01-01.
ULONGLONG FileTimeTicks(const struct timespec& time);

// The attributes SetFileAttributesA and CreateFileA keep; others are ignored.
constexpr DWORD kKeptAttributes = 0x00000001u | 0x00000002u | 0x00000004u;

// The attributes of an existing path whose stat (following links) is `st`.
DWORD AttributesOf(const std::string& posix, const struct stat& st);
// The same for an open file.
DWORD AttributesOf(int fd, const struct stat& st);
// Stores the kept bits of `attributes` for an existing path; false with the last error set when
// the permission bits cannot be changed.
bool StoreAttributes(const std::string& posix, const struct stat& st, DWORD attributes);
// The same for an open file.
bool StoreAttributes(int fd, const struct stat& st, DWORD attributes);

}  // namespace Platform::Posix
