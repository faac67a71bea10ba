// Mapping between the layer's Windows paths (code page 932, drive letters) and POSIX paths
// (UTF-8). Internal to the layer: the file functions and process creation use it.
//
// Drives. Z: is the POSIX root "/". Further drives come from the folder named by the environment
// variable MS_WIN32_DRIVES (read at each use, so changes apply at once): a symbolic link
// "<letter>:" in that folder (lower or upper case, e.g. "c:" -> /srv/game-c) maps that drive to
// the link's target folder. A file "cdrom" in the same folder lists the letters of drives that
// GetDriveTypeA reports as DRIVE_CDROM (any other bytes in it are ignored). A file "free" there
// states the free bytes of drives, one "<letter> <bytes>" a line (e.g. "c 1048576"): the disk
// free-space calls report that many free bytes on that drive (and at least as many in all)
// instead of the volume's, so a small or a full drive can be shown. A letter with no link
// (or a link to no folder) is not mapped: paths on it fail, a name in its root with
// ERROR_FILE_NOT_FOUND, anything else with ERROR_PATH_NOT_FOUND. A link for "z:" is ignored.
// Example: MS_WIN32_DRIVES=/tmp/drives with /tmp/drives/c: -> /tmp/game-c and
// /tmp/drives/d: -> /mnt/disc, and "d" in /tmp/drives/cdrom. The real path a link was found to
// name is kept, and used only while the link and that path still lead to the same folder (both
// are checked at each use), so a changed link or a moved folder applies at once too.
//
// Names are converted from code page 932 to UTF-8 component by component; a component that has
// no exact match on disk is looked up case-insensitively in its parent folder (ASCII letters
// only, as Windows folds them; full-width letters are not folded), through the kept folder
// listings of FolderNames.h.
#pragma once

#include <sys/stat.h>

#include <string>

#include "Platform/Posix/Win32Base.h"

namespace Platform::Posix {

// The POSIX path of a Windows path. Relative paths ("x", "\x", "C:x") are resolved against the
// process's current folders; "." and ".." are applied; existing components are found in any
// letter case; components that do not exist keep the given spelling (so the result can name a
// file to be created). The final component never ends in a slash.
// A lead byte that ends the path alone is dropped, as the ...A functions' conversion does.
// "NUL" (and "\\.\NUL") maps to /dev/null; other DOS devices fail with ERROR_FILE_NOT_FOUND.
// Fails with the last error set: ERROR_PATH_NOT_FOUND (null or empty path, unmapped drive,
// UNC path: no network names are mapped), ERROR_FILE_NOT_FOUND (see above), ERROR_FILENAME_EXCED_RANGE (more than MAX_PATH
// characters), ERROR_INVALID_NAME (a name that is not valid code page 932 or has characters
// Windows refuses in names, wildcards included).
bool ToPosixPath(const char* windowsPath, std::string& posixPath);

// The Windows path (code page 932) of an absolute POSIX path: under the mapped drive whose
// folder is the longest prefix of the path, otherwise under Z:. Empty when the path has a name
// that code page 932 cannot represent. A folder's path has no trailing backslash, except a
// drive root ("C:\").
std::string ToWindowsPath(const std::string& posixPath);

// What the file functions need beyond ToPosixPath.
struct ResolvedPath {
  std::string full;      // the Windows full path (code page 932)
  std::string posix;     // the POSIX path (UTF-8), without a trailing slash except "/"
  bool parentExists;     // every component but the last exists (as found on disk)
  bool trailingSeparator;  // the Windows path ended with a separator after a name
  bool isRoot;           // the path is a drive's root
  bool isDevice;         // the path is the NUL device
  char drive;            // the drive letter, upper case (0 for the device)
  // What the lookup learnt of the last component, so callers need not ask again:
  bool statKnown = false;    // `st` is an lstat of `posix` made by the lookup
  struct stat st = {};
  bool lastMissing = false;  // `posix` does not exist (ENOENT) in any letter case, in a folder
                             // that exists
  bool asWritten = false;    // `posix` exists with every component spelt as written (`st` set)
};
// As ToPosixPath, with the details; false with the last error set. The strings of `resolved`
// are assigned, not made anew, so a caller that keeps one reuses their storage.
bool ResolvePath(const char* windowsPath, ResolvedPath& resolved);

// The folder of a search pattern: the pattern is made full, split after its last separator into
// the folder and `mask` (the file part), and the folder is resolved as ResolvePath would resolve
// it. False with the last error set: as ResolvePath, but ERROR_PATH_NOT_FOUND for
// ERROR_FILE_NOT_FOUND, and ERROR_FILE_NOT_FOUND when the full path has no file part.
// When `whole` is given and the mask is a plain name (WindowsPath::IsPlainName), the whole path
// is looked up first: when it exists as written, true with `whole->asWritten` set, and when it
// exists in no letter case in a folder that exists, true with `whole->lastMissing` set; either
// way `folder` is not looked up (one lookup answers the search). Otherwise both are false and
// the folder is resolved as above.
bool ResolveSearch(const char* pattern, ResolvedPath& folder, std::string& mask,
                   ResolvedPath* whole = nullptr);

// The folder a drive letter maps to (its real path), or empty when the letter is not mapped.
std::string DriveFolder(char letter);
// Whether the drive is declared a CD-ROM.
bool IsCdromDrive(char letter);
// The free bytes that the file "free" of the drives folder states for a mapped drive; false when
// it states none (or the drive is not mapped).
bool DeclaredFreeBytes(char letter, unsigned long long& bytes);

// The process's current folder as a Windows full path ("C:\Game", "C:\"). Made from the POSIX
// working folder on first use.
std::string CurrentFolder();
// Makes `full` (a full path of an existing folder, already checked) the current folder: changes
// the POSIX working folder to `posix` and records the folder for its drive. False with the last
// error set when chdir fails.
bool SetCurrentFolder(const std::string& full, const std::string& posix);
// The full path of `path` against the process's current folders (GetFullPathName's rule);
// ERROR_SUCCESS or the Win32 error.
DWORD FullPathOf(const char* path, std::string& full);

}  // namespace Platform::Posix
