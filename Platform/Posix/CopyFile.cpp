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
  if (!to.parentExists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const int in = open(from.posix.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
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
  const int flags = O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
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
