// Folders, attributes, current folder, full paths, drive types and free space.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Platform/Posix/Cp932.h"
#include "Platform/Posix/DiskSpace.h"
#include "Platform/Posix/FileAttributes.h"
#include "Platform/Posix/PathMap.h"
#include "Platform/Posix/ShareModes.h"
#include "Platform/Posix/ThreadScratch.h"
#include "Platform/Posix/Win32FileSystem.h"
#include "Platform/Posix/WindowsPath.h"

using namespace Platform::Posix;
namespace WP = Platform::Posix::WindowsPath;

namespace {

// Win32's way of returning a string: the length without the NUL when it fits, otherwise the
// size needed including the NUL (and the buffer untouched).
DWORD CopyOut(const std::string& text, DWORD size, LPSTR buffer) {
  if (buffer && size > text.size()) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return static_cast<DWORD>(text.size());
  }
  return static_cast<DWORD>(text.size() + 1);
}

void SetNotFound(const ResolvedPath& path) {
  SetLastError(path.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
}

// Resolves and stats a path that must exist (following a symbolic link; `link` tells whether
// the path is one); false with the Win32 error set. A path that ends with a separator after a
// file's name fails with `afterFile`.
bool StatExisting(LPCSTR path, ResolvedPath& resolved, struct stat& st, DWORD afterFile,
                  bool* link = nullptr) {
  if (!ResolvePath(path, resolved)) return false;
  bool isLink = false;
  int result;
  if (resolved.statKnown) {
    st = resolved.st;
    result = 0;
  } else if (resolved.parentExists && resolved.lastMissing) {
    // The lookup's lstat found the path missing.
    errno = ENOENT;
    result = -1;
  } else {
    result = lstat(resolved.posix.c_str(), &st);
  }
  if (result == 0 && S_ISLNK(st.st_mode)) {
    isLink = true;
    result = stat(resolved.posix.c_str(), &st);
  }
  if (link) *link = isLink;
  if (result != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      SetNotFound(resolved);
    } else {
      SetLastErrorFromErrno(errno);
    }
    return false;
  }
  // "name\\" names a folder; after a file it is an error.
  if (resolved.trailingSeparator && !S_ISDIR(st.st_mode)) {
    SetLastError(afterFile);
    return false;
  }
  return true;
}

bool CopyFileContents(const std::string& from, const std::string& to, const struct stat& st) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // Never through a link, nor into anything but a regular file.
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                       st.st_mode & 07777);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        ok = false;
        break;
      }
      done += put;
    }
    if (!ok) break;
  }
  const int saved = errno;
  close(in);
  if (close(out) != 0) ok = false;
  if (!ok) {
    unlink(to.c_str());
    errno = saved;
  }
  return ok;
}

// The drive letter of a path that starts with one ("C:\", "C:", "C:\dir"; null for the current
// folder's drive), or 0.
char DriveOfPath(LPCSTR path) {
  if (!path) {
    const std::string current = CurrentFolder();
    return WP::Classify(current) == WP::Kind::DriveAbsolute ? WP::AsciiUpper(current[0]) : 0;
  }
  if (WP::IsAsciiLetter(path[0]) && path[1] == ':') return WP::AsciiUpper(path[0]);
  return 0;
}

// What the layer may rename, replace or delete: regular files and folders (links are judged by
// their callers). Devices, pipes and sockets are never touched.
bool IsKept(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

// Whether the last component of a Windows path is a DOS device name ("NUL", "con.txt", "COM1").
bool IsDeviceName(LPCSTR path) { return path && !WP::DeviceName(path).empty(); }

// Whether `posix` is the process's working folder (which Windows keeps open).
bool IsWorkingFolder(const struct stat& st) {
  struct stat current;
  return stat(".", &current) == 0 && current.st_dev == st.st_dev && current.st_ino == st.st_ino;
}

}  // namespace

DWORD WINAPI GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  return CopyOut(CurrentFolder(), bufferLength, buffer);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR path) {
  ResolvedPath resolved;
  struct stat st;
  if (!path || !*path) {
    SetLastError(path ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ResolvePath(path, resolved)) return FALSE;
  if (stat(resolved.posix.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      SetNotFound(resolved);
    } else {
      SetLastErrorFromErrno(errno);
    }
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  return SetCurrentFolder(resolved.full, resolved.posix) ? TRUE : FALSE;
}

DWORD WINAPI GetFullPathNameA(LPCSTR path, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
  // A null or empty path (after dropping a lone lead byte) fails without a last error.
  if (!path || WP::DropLoneLeadByte(path).empty()) return 0;
  if (WP::CharCount(WP::DropLoneLeadByte(path)) > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  std::string full;
  if (const DWORD error = FullPathOf(path, full)) {
    SetLastError(error);
    return 0;
  }
  if (WP::CharCount(full) >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  const DWORD result = CopyOut(full, bufferLength, buffer);
  if (result < bufferLength && filePart) {
    // A device has no file part.
    const bool device = WP::Classify(full) == WP::Kind::Device &&
                        WP::Classify(WP::DropLoneLeadByte(path)) != WP::Kind::Device;
    const size_t offset = device ? std::string::npos : WP::FilePartOffset(full);
    *filePart = offset == std::string::npos ? nullptr : buffer + offset;
  }
  return result;
}

DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  std::string path;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/') path = ToWindowsPath(tmpdir);
  if (path.empty()) path = ToWindowsPath("/tmp");
  if (path.back() != '\\') path += '\\';
  return CopyOut(path, bufferLength, buffer);
}

BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  ResolvedPath resolved;
  if (!ResolvePath(path, resolved)) return FALSE;
  if (!resolved.parentExists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (mkdir(resolved.posix.c_str(), 0777) != 0) {
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS
                 : errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                       : Win32ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR path) {
  ResolvedPath resolved;
  struct stat st;
  if (!path || !*path) {
    SetLastError(path ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  bool link = false;
  if (!StatExisting(path, resolved, st, ERROR_DIRECTORY, &link)) return FALSE;
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (link) {
    if (unlink(resolved.posix.c_str()) != 0) {
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
    return TRUE;
  }
  // The working folder is held open, as on Windows, where it cannot be removed.
  if (IsWorkingFolder(st)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (rmdir(resolved.posix.c_str()) != 0) {
    SetLastError(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY
                                                       : Win32ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR path) {
  ResolvedPath resolved;
  struct stat st;
  bool link = false;
  if (!StatExisting(path, resolved, st, ERROR_INVALID_NAME, &link)) {
    // A link whose target is gone is still a name to delete.
    struct stat own;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND || resolved.posix.empty() || lstat(resolved.posix.c_str(), &own) != 0 ||
        !S_ISLNK(own.st_mode)) {
      SetLastError(error);
      return FALSE;
    }
    link = true;
    st.st_mode = S_IFREG;
  }
  // A link goes itself (its target stays), unless it stands for a folder.
  if (link && !S_ISDIR(st.st_mode)) {
    if (unlink(resolved.posix.c_str()) != 0) {
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
    return TRUE;
  }
  if (resolved.isDevice || !IsKept(st.st_mode)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // a device, pipe or socket is never deleted
    return FALSE;
  }
  if (!S_ISREG(st.st_mode) || (AttributesOf(resolved.posix, st) & FILE_ATTRIBUTE_READONLY)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!DeleteAllowed(resolved.posix)) return FALSE;
  if (unlink(resolved.posix.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags) {
  if (flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!replacement) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ResolvedPath from;
  struct stat fromStat;
  bool fromLink = false;
  if (!StatExisting(existing, from, fromStat, ERROR_INVALID_NAME, &fromLink)) return FALSE;
  // A device, pipe or socket is never moved (a link to one moves as the link it is).
  if (from.isDevice || (!fromLink && !IsKept(fromStat.st_mode))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ResolvedPath to;
  if (IsDeviceName(replacement)) {
    SetLastError(ERROR_BAD_DEV_TYPE);
    return FALSE;
  }
  if (!ResolvePath(replacement, to)) return FALSE;
  if (to.isDevice) {
    SetLastError(ERROR_BAD_DEV_TYPE);
    return FALSE;
  }
  if (!to.parentExists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::string target = to.posix;
  struct stat toStat;
  const bool toExists = lstat(to.posix.c_str(), &toStat) == 0;
  // Nor is one replaced.
  if (toExists && !IsKept(toStat.st_mode) && !S_ISLNK(toStat.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (fromLink) {
    // The link itself is what moves: its own identity decides "the same file" below.
    lstat(from.posix.c_str(), &fromStat);
  } else if (!DeleteAllowed(from.posix)) {
    return FALSE;
  }
  if (toExists) {
    if (toStat.st_dev == fromStat.st_dev && toStat.st_ino == fromStat.st_ino) {
      // The same file under another spelling: a change of letter case, made as asked.
      const size_t part = WP::FilePartOffset(to.full);
      std::string name;
      if (part != std::string::npos && Cp932ToUtf8(to.full.substr(part), name)) {
        const size_t slash = to.posix.rfind('/');
        target = to.posix.substr(0, slash + 1) + name;
      }
    } else if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    } else if (S_ISDIR(toStat.st_mode) || S_ISDIR(fromStat.st_mode) ||
               (AttributesOf(to.posix, toStat) & FILE_ATTRIBUTE_READONLY)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    } else if (!S_ISLNK(toStat.st_mode) && !DeleteAllowed(to.posix)) {
      return FALSE;
    }
  }
  if (rename(from.posix.c_str(), target.c_str()) == 0) return TRUE;
  if (errno == EXDEV) {
    if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(fromStat.st_mode)) {
      SetLastError(ERROR_NOT_SAME_DEVICE);
      return FALSE;
    }
    // A link in the way is replaced, never written through.
    if (toExists && S_ISLNK(toStat.st_mode) && unlink(target.c_str()) != 0) {
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
    if (S_ISREG(fromStat.st_mode) && CopyFileContents(from.posix, target, fromStat) &&
        unlink(from.posix.c_str()) == 0) {
      return TRUE;
    }
  }
  SetLastErrorFromErrno(errno);
  return FALSE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR path) {
  // Kept per thread: existence tests are frequent, and its strings' storage serves them all.
  ThreadScratch<ResolvedPath> scratch;
  ResolvedPath& resolved = *scratch;
  struct stat st;
  bool link = false;
  if (!StatExisting(path, resolved, st, ERROR_PATH_NOT_FOUND, &link)) return INVALID_FILE_ATTRIBUTES;
  return AttributesOf(resolved.posix, st) | (link ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
}

BOOL WINAPI SetFileAttributesA(LPCSTR path, DWORD attributes) {
  ResolvedPath resolved;
  struct stat st;
  if (!StatExisting(path, resolved, st, ERROR_PATH_NOT_FOUND)) return FALSE;
  return StoreAttributes(resolved.posix, st, attributes & kKeptAttributes) ? TRUE : FALSE;
}

UINT WINAPI GetDriveTypeA(LPCSTR root) {
  const char letter = DriveOfPath(root);
  if (letter == 0 || DriveFolder(letter).empty()) return DRIVE_NO_ROOT_DIR;
  return IsCdromDrive(letter) ? DRIVE_CDROM : DRIVE_FIXED;
}

namespace {

// The volume of an existing folder (null: the current folder).
bool StatVolume(LPCSTR path, struct statvfs& volume) {
  const std::string current = path ? std::string() : CurrentFolder();
  ResolvedPath resolved;
  struct stat st;
  if (!StatExisting(path ? path : current.c_str(), resolved, st, ERROR_DIRECTORY)) return false;
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  if (statvfs(resolved.posix.c_str(), &volume) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  // A drive whose free bytes the drive configuration states reports those.
  unsigned long long declared = 0;
  if (resolved.drive != 0 && DeclaredFreeBytes(resolved.drive, declared)) {
    const unsigned long long unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
    volume.f_frsize = 1;
    volume.f_bavail = volume.f_bfree = declared;
    if (volume.f_blocks * unit < declared) volume.f_blocks = declared;
    else volume.f_blocks *= unit;
  }
  return true;
}

}  // namespace

BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                              LPDWORD freeClusters, LPDWORD totalClusters) {
  // "X:" alone is the drive's root here, not its current folder.
  std::string path;
  if (root) path = root;
  if (path.size() == 2 && WP::IsAsciiLetter(path[0]) && path[1] == ':') path += '\\';
  struct statvfs volume;
  if (!StatVolume(root ? path.c_str() : nullptr, volume)) return FALSE;
  const uint64_t unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
  const ClusterCounts counts = ToClusterCounts(unit, volume.f_blocks, volume.f_bavail);
  if (sectorsPerCluster) *sectorsPerCluster = counts.sectorsPerCluster;
  if (bytesPerSector) *bytesPerSector = counts.bytesPerSector;
  if (freeClusters) *freeClusters = counts.freeClusters;
  if (totalClusters) *totalClusters = counts.totalClusters;
  return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeBytesAvailableToCaller,
                                PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes) {
  struct statvfs volume;
  if (!StatVolume(directory, volume)) return FALSE;
  const ULONGLONG unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
  if (freeBytesAvailableToCaller) freeBytesAvailableToCaller->QuadPart = volume.f_bavail * unit;
  if (totalBytes) totalBytes->QuadPart = volume.f_blocks * unit;
  if (totalFreeBytes) totalFreeBytes->QuadPart = volume.f_bfree * unit;
  return TRUE;
}

BOOL WINAPI PathFileExistsA(LPCSTR path) {
  if (!path) return FALSE;
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

BOOL WINAPI PathIsDirectoryA(LPCSTR path) {
  if (!path) return FALSE;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  return static_cast<BOOL>(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
