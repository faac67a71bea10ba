// The Windows attributes of files and folders off Windows. Internal to the layer.
//
// FILE_ATTRIBUTE_READONLY, _HIDDEN, _SYSTEM and _ARCHIVE are kept in the extended attribute
// "user.mswin32.attributes" (hexadecimal text) where the file system has extended attributes.
// Read-only files also lose their write permission bits, so the mark survives where extended
// attributes do not (and other programs see it); a file without a write bit for its owner
// reports FILE_ATTRIBUTE_READONLY. Folders report FILE_ATTRIBUTE_DIRECTORY; a file with no
// stored attributes reports FILE_ATTRIBUTE_ARCHIVE, as a newly written file does on Windows; a
// file whose stored attributes are all clear reports FILE_ATTRIBUTE_NORMAL.
#pragma once

#include <sys/stat.h>

#include <string>

#include "Platform/Posix/Win32Base.h"

namespace Platform::Posix {

// The attributes that can be stored.
constexpr DWORD kStorableAttributes = 0x00000001u | 0x00000002u | 0x00000004u | 0x00000020u;

// The attributes of an existing path whose stat (following links) is `st`.
DWORD AttributesOf(const std::string& posix, const struct stat& st);
// Stores the storable bits of `attributes` for an existing path; false with the last error set
// when the permission bits cannot be changed. A file system without extended attributes keeps
// only the read-only mark.
bool StoreAttributes(const std::string& posix, const struct stat& st, DWORD attributes);
// The same for an open file.
bool StoreAttributes(int fd, const struct stat& st, DWORD attributes);

}  // namespace Platform::Posix
