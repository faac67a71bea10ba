// Mapping between the layer's Windows paths (code page 932, drive letters) and POSIX paths
// (UTF-8). Internal to the layer: the file functions and process creation use it.
//
// Drives. Z: is the POSIX root "/". Further drives come from the folder named by the environment
// variable MS_WIN32_DRIVES (read at each use, so changes apply at once): a symbolic link
// "<letter>:" in that folder (lower or upper case, e.g. "c:" -> /srv/game-c) maps that drive to
// the link's target folder. A file "cdrom" in the same folder lists the letters of drives that
// GetDriveTypeA reports as DRIVE_CDROM (any other bytes in it are ignored). A letter with no link
// is not mapped: paths on it fail with ERROR_PATH_NOT_FOUND. A link for "z:" is ignored.
//
// Names are converted from code page 932 to UTF-8 component by component; a component that has
// no exact match on disk is looked up case-insensitively in its parent folder (ASCII letters
// only, as Windows folds them; full-width letters are not folded).
#pragma once

#include <string>

#include "Platform/Posix/Win32Base.h"

namespace Platform::Posix {

// The POSIX path of a Windows path. Relative paths ("x", "\x", "C:x") are resolved against the
// process's current folders; "." and ".." are applied; existing components are found in any
// letter case; components that do not exist keep the given spelling (so the result can name a
// file to be created). The final component never ends in a slash.
// Fails with the last error set: ERROR_PATH_NOT_FOUND (null or empty path, unmapped drive),
// ERROR_BAD_NETPATH (UNC path), ERROR_FILENAME_EXCED_RANGE (longer than MAX_PATH),
// ERROR_INVALID_NAME (a name that is not valid code page 932 or has characters Windows refuses).
bool ToPosixPath(const char* windowsPath, std::string& posixPath);

// The Windows path (code page 932) of an absolute POSIX path: under the mapped drive whose
// folder is the longest prefix of the path, otherwise under Z:. Empty when the path has a name
// that code page 932 cannot represent. A folder's path has no trailing backslash, except a
// drive root ("C:\").
std::string ToWindowsPath(const std::string& posixPath);

}  // namespace Platform::Posix
