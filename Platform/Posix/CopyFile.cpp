// CopyFileA on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Posix/PathMap.h"
#include "Platform/Posix/ShareModes.h"
#include "Platform/Posix/Win32FileSystem.h"

using namespace Platform::Posix;

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// Copies an open source into an existing device (written, nothing else).
bool CopyIntoDevice(int in, const std::string& device) {
  const int out = open(device.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat st;
  bool ok = out >= 0 && fstat(out, &st) == 0 && S_ISCHR(st.st_mode);
  if (ok) fcntl(out, F_SETFL, fcntl(out, F_GETFL) & ~O_NONBLOCK);
  char buffer[65536];
  while (ok) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = WriteAll(out, buffer, static_cast<size_t>(got));
  }
  const int error = errno;
  close(in);
  if (out >= 0) close(out);
  if (!ok) SetLastError(out >= 0 && error ? Win32ErrorFromErrno(error) : ERROR_ACCESS_DENIED);
  return ok;
}

}  // namespace

BOOL WINAPI CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists) {
  ResolvedPath from{}, to{};
  if (!ResolvePath(existing, from) || !ResolvePath(target, to)) return FALSE;
  struct stat st;
  if (stat(from.posix.c_str(), &st) != 0) {
    SetLastError(from.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Only files are copied: a device or pipe may never end, or wait for a peer.
  if (!S_ISREG(st.st_mode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!to.parentExists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const int in = open(from.posix.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat opened;
  if (in < 0 || fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    if (in >= 0) close(in);
    SetLastError(in < 0 ? Win32ErrorFromErrno(errno) : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A target that exists is written as it is when it is a device (the NUL device takes the
  // copy), and never truncated, given other permissions or deleted; a pipe or socket is refused.
  struct stat targetStat;
  const bool device = to.isDevice ||
                      (stat(to.posix.c_str(), &targetStat) == 0 && !S_ISREG(targetStat.st_mode) &&
                       !S_ISDIR(targetStat.st_mode));
  if (device) {
    const bool pipe = !to.isDevice && (S_ISFIFO(targetStat.st_mode) || S_ISSOCK(targetStat.st_mode));
    if (pipe || failIfExists) {
      close(in);
      SetLastError(pipe ? ERROR_NO_SUCH_DEVICE : ERROR_FILE_EXISTS);
      return FALSE;
    }
    return CopyIntoDevice(in, to.posix) ? TRUE : FALSE;
  }
  // A target that is the source's own file (the same name in another case, a link) would be
  // truncated before it is read; Windows refuses it, the source being open without write sharing.
  struct stat existingTarget;
  if (!failIfExists && stat(to.posix.c_str(), &existingTarget) == 0 &&
      existingTarget.st_dev == st.st_dev && existingTarget.st_ino == st.st_ino) {
    close(in);
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  // The copy reads the source and writes the target as handles do: a handle that denies
  // that keeps the file from being copied or overwritten.
  ShareRequest reading;
  reading.read = true;
  reading.shareRead = reading.shareWrite = reading.shareDelete = true;
  if (!AcquireShare(in, reading)) {
    close(in);
    return FALSE;
  }
  // The target is truncated only once its share check has passed (which needs a readable
  // descriptor; a target that cannot be read is truncated on opening, unchecked).
  const int flags = O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (failIfExists ? O_EXCL : 0);
  int out = open(to.posix.c_str(), flags | O_RDWR, st.st_mode & 0777);
  bool truncated = false;
  if (out < 0 && errno == EACCES) {
    out = open(to.posix.c_str(), flags | O_WRONLY | O_TRUNC, st.st_mode & 0777);
    truncated = true;
  }
  if (out < 0) {
    const int error = errno;
    close(in);
    SetLastError(error == EEXIST ? ERROR_FILE_EXISTS : Win32ErrorFromErrno(error));
    return FALSE;
  }
  // Swapped for something else since the check: leave it alone.
  struct stat outStat;
  if (fstat(out, &outStat) != 0 || !S_ISREG(outStat.st_mode)) {
    close(in);
    close(out);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  fcntl(out, F_SETFL, fcntl(out, F_GETFL) & ~O_NONBLOCK);
  ShareRequest writing;
  writing.write = true;
  writing.shareRead = writing.shareWrite = writing.shareDelete = true;
  if (!truncated) {
    DWORD error = ERROR_SUCCESS;
    if (!AcquireShare(out, writing)) {
      error = ERROR_SHARING_VIOLATION;
    } else if (ftruncate(out, 0) != 0) {
      error = Win32ErrorFromErrno(errno);
    }
    if (error != ERROR_SUCCESS) {
      close(in);
      close(out);
      SetLastError(error);
      return FALSE;
    }
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    if (!WriteAll(out, buffer, static_cast<size_t>(got))) {
      ok = false;
      break;
    }
  }
  const int error = errno;
  fchmod(out, st.st_mode & 0777);  // also when the target existed with other permissions
  close(in);
  if (close(out) != 0) ok = false;
  if (!ok) {
    unlink(to.posix.c_str());
    SetLastErrorFromErrno(error ? error : EIO);
    return FALSE;
  }
  return TRUE;
}
