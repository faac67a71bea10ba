// The Windows attributes of files and folders off Windows. Internal to the layer.
//
// FILE_ATTRIBUTE_HIDDEN and _SYSTEM are kept in the extended attribute "user.mswin32.attributes"
// (hexadecimal text) where the file system has extended attributes; elsewhere setting them
// succeeds without effect. FILE_ATTRIBUTE_READONLY of a file is its lack of write permission
// bits (a file whose owner may not write it is read-only), so the mark is seen by other programs
// and survives on any file system. As Windows does, a file always reports
// FILE_ATTRIBUTE_ARCHIVE, and a folder reports FILE_ATTRIBUTE_DIRECTORY and never READONLY.
// Devices (the NUL device) report FILE_ATTRIBUTE_ARCHIVE and store nothing.
//
// Reading the extended attribute costs a system call per file, so what was read is kept by file
// identity (device and inode) with the file's change time as seen before the read. Setting or
// removing an extended attribute, like any change of permissions, sets the change time, so a kept
// value answers only while the change time is the same. It is kept only on local file systems that
// keep change times that way, and, as with kept folder listings (FolderNames.h), only when the
// file's times lie far enough in the past for a later change to get a newer time stamp.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "Platform/Posix/Win32Base.h"

namespace Platform::Posix {

// A POSIX time as a Windows file time: 100-ns intervals since 1601-01-01.
ULONGLONG FileTimeTicks(const struct timespec& time);

// The attributes SetFileAttributesA and CreateFileA keep; others are ignored.
constexpr DWORD kKeptAttributes = 0x00000001u | 0x00000002u | 0x00000004u;

// The attributes of an existing path whose stat (following links) is `st`.
DWORD AttributesOf(const std::string& posix, const struct stat& st);
// The same for the entry `name` of the folder `folder` (a POSIX path); the path is put together
// only when the stored attributes must be read.
DWORD AttributesOf(std::string_view folder, std::string_view name, const struct stat& st);
// The same for an open file.
DWORD AttributesOf(int fd, const struct stat& st);
// Stores the kept bits of `attributes` for an existing path; false with the last error set when
// the permission bits cannot be changed.
bool StoreAttributes(const std::string& posix, const struct stat& st, DWORD attributes);
// The same for an open file.
bool StoreAttributes(int fd, const struct stat& st, DWORD attributes);

}  // namespace Platform::Posix
