// File handles: CreateFileA, ReadFile, WriteFile, SetFilePointer, GetFileSize, FlushFileBuffers,
// GetFileInformationByHandleEx. A file is a kernel object in the one handle table; CloseHandle
// closes it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "Platform/Posix/FileAttributes.h"
#include "Platform/Posix/KernelObject.h"
#include "Platform/Posix/PathMap.h"
#include "Platform/Posix/ShareModes.h"
#include "Platform/Posix/ThreadScratch.h"
#include "Platform/Posix/Win32File.h"
#include "Platform/Posix/Win32FileSystem.h"

using namespace Platform::Posix;

namespace {

constexpr DWORD kFileReadData = 0x0001;
constexpr DWORD kFileWriteData = 0x0002;
constexpr DWORD kFileAppendData = 0x0004;
constexpr DWORD kDelete = 0x00010000;
constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_ALL | kFileReadData;
constexpr DWORD kWriteAccess = GENERIC_WRITE | GENERIC_ALL | kFileWriteData | kFileAppendData;

class FileObject : public KernelObject {
 public:
  FileObject(int fd, bool canRead, bool canWrite, bool regular, std::string deleteOnClose)
      : m_Fd(fd),
        m_CanRead(canRead),
        m_CanWrite(canWrite),
        m_Regular(regular),
        m_DeleteOnClose(std::move(deleteOnClose)) {}
  ~FileObject() override {
    // Only while the name still is this file (after a move another file may have taken it), and
    // only a regular file: a device, pipe or socket is never unlinked.
    struct stat mine, named;
    if (!m_DeleteOnClose.empty() && fstat(m_Fd, &mine) == 0 && S_ISREG(mine.st_mode) &&
        lstat(m_DeleteOnClose.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
      unlink(m_DeleteOnClose.c_str());
    }
    close(m_Fd);
  }
  // A file handle is always signalled: no I/O of this layer is pending.
  DWORD Wait(DWORD) override { return WAIT_OBJECT_0; }

  int Fd() const { return m_Fd; }
  bool CanRead() const { return m_CanRead; }
  bool CanWrite() const { return m_CanWrite; }

  // Reads, writes and moves of the position hold this lock, so that I/O on one handle is one
  // operation after the other (as for a synchronous handle on Windows).
  std::mutex& Lock() { return m_Lock; }
  // The position of a regular file is kept here and its I/O is positional (pread, pwrite), so
  // that asking for or moving the position needs no system call; the descriptor's own offset
  // stays unused. Devices such as NUL keep their own idea of a position. Callers hold Lock().
  bool KeepsPosition() const { return m_Regular; }
  int64_t Position() const { return m_Position; }
  void MovedTo(int64_t position) { m_Position = position; }
  void Advanced(DWORD bytes) { m_Position += bytes; }

 private:
  int m_Fd;
  bool m_CanRead;
  bool m_CanWrite;
  bool m_Regular;
  std::string m_DeleteOnClose;
  std::mutex m_Lock;
  int64_t m_Position = 0;  // a new descriptor starts at 0
};

std::shared_ptr<FileObject> LookupFile(HANDLE handle) { return LookupHandleAs<FileObject>(handle); }

// Opens for the share check and for the data: a readable descriptor is needed for the share
// markers, so a write-only handle reads too when the file allows it (access is checked by the
// layer, not by the descriptor).
// Never blocks: a FIFO would wait for a writer in open(2), so every open is non-blocking and
// the caller refuses what turns out to be a FIFO or socket (see IsPipeOrSocket).
int OpenDescriptor(const std::string& posix, bool write, int extra) {
  const int base = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extra;
  int fd = open(posix.c_str(), base | (write ? O_RDWR : O_RDONLY), 0666);
  if (fd < 0 && write && errno == EACCES) fd = open(posix.c_str(), base | O_WRONLY, 0666);
  return fd;
}

bool IsPipeOrSocket(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode); }

void CloseKeepingError(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                          DWORD disposition, DWORD flags, HANDLE) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING || (flags & FILE_FLAG_OVERLAPPED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const bool wantRead = (access & kReadAccess) != 0;
  const bool wantWrite = (access & kWriteAccess) != 0;
  const DWORD attributes = flags & kKeptAttributes;
  // Kept per thread so that its strings' storage serves every lookup.
  ThreadScratch<ResolvedPath> scratch;
  ResolvedPath& resolved = *scratch;
  if (!ResolvePath(path, resolved)) return INVALID_HANDLE_VALUE;

  // The lookup may already know that the path is missing, or have its stat.
  struct stat st;
  bool exists;
  if (!resolved.parentExists || resolved.lastMissing) {
    exists = false;
    errno = ENOENT;
  } else if (resolved.statKnown && !S_ISLNK(resolved.st.st_mode)) {
    st = resolved.st;
    exists = true;
  } else {
    exists = stat(resolved.posix.c_str(), &st) == 0;
  }
  if (!exists) {
    if (!resolved.parentExists || errno == ENOTDIR) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    if (errno != ENOENT) {
      SetLastErrorFromErrno(errno);
      return INVALID_HANDLE_VALUE;
    }
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    if (resolved.trailingSeparator) {
      SetLastError(ERROR_INVALID_NAME);
      return INVALID_HANDLE_VALUE;
    }
  } else {
    if (disposition == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
    if (IsPipeOrSocket(st.st_mode)) {
      // Nothing Windows could open: a file handle here always reads and writes a file or a
      // device at once, never waits for a peer.
      SetLastError(ERROR_NO_SUCH_DEVICE);
      return INVALID_HANDLE_VALUE;
    }
    if (S_ISDIR(st.st_mode)) {
      if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || disposition == CREATE_ALWAYS ||
          disposition == TRUNCATE_EXISTING) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
    } else {
      if (resolved.trailingSeparator) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
      }
      // A read-only file cannot be written or replaced.
      const bool replacing = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
      if ((wantWrite || replacing) && (AttributesOf(resolved.posix, st) & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
    }
  }

  int extra = 0;
  if (flags & FILE_FLAG_WRITE_THROUGH) extra |= O_DSYNC;
  bool created = false;
  bool existed = exists;
  int fd;
  if (!exists) {
    fd = OpenDescriptor(resolved.posix, wantWrite, extra | O_CREAT | O_EXCL);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
      // Made by someone else between the check and the open.
      if (disposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      existed = true;
      fd = OpenDescriptor(resolved.posix, wantWrite, extra);
    }
  } else {
    fd = OpenDescriptor(resolved.posix, wantWrite && !S_ISDIR(st.st_mode), extra);
  }
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND
                 : errno == ENXIO ? ERROR_NO_SUCH_DEVICE  // a socket
                                  : Win32ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  // What was opened decides, not what the path named a moment before: it may have been replaced.
  struct stat opened;
  const bool statted = fstat(fd, &opened) == 0;
  if (!statted || IsPipeOrSocket(opened.st_mode)) {
    const bool pipe = statted;
    CloseKeepingError(fd);
    if (pipe) {
      SetLastError(ERROR_NO_SUCH_DEVICE);
    } else {
      SetLastErrorFromErrno(errno);
    }
    return INVALID_HANDLE_VALUE;
  }
  // Reads and writes of this layer are blocking, as on a synchronous handle.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const bool isFolder = S_ISDIR(opened.st_mode);
  // Regular files take part in sharing, truncation and attributes; devices do not.
  const bool isRegular = S_ISREG(opened.st_mode);

  ShareRequest request;
  request.read = wantRead;
  request.write = wantWrite;
  request.del = (access & kDelete) != 0 || (flags & FILE_FLAG_DELETE_ON_CLOSE);
  request.shareRead = (shareMode & FILE_SHARE_READ) != 0;
  request.shareWrite = (shareMode & FILE_SHARE_WRITE) != 0;
  request.shareDelete = (shareMode & FILE_SHARE_DELETE) != 0;
  if (isRegular && !AcquireShare(fd, request)) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }

  if (existed && isRegular && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
    int truncateFd = fd;
    // Through the path again only when the handle cannot write; O_NOFOLLOW and the identity check
    // make sure that it is still the file just opened.
    if (!wantWrite) {
      truncateFd = open(resolved.posix.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      struct stat again;
      if (truncateFd >= 0 && (fstat(truncateFd, &again) != 0 || again.st_dev != opened.st_dev ||
                              again.st_ino != opened.st_ino)) {
        close(truncateFd);
        truncateFd = -1;
        errno = EBUSY;
      }
    }
    const bool ok = truncateFd >= 0 && ftruncate(truncateFd, 0) == 0;
    if (truncateFd >= 0 && truncateFd != fd) CloseKeepingError(truncateFd);
    if (!ok) {
      SetLastErrorFromErrno(errno);
      close(fd);
      return INVALID_HANDLE_VALUE;
    }
  }
  // A new file gets the attributes asked for; an existing one keeps its own.
  if (created && attributes) StoreAttributes(fd, opened, attributes);

  auto object = std::make_shared<FileObject>(fd, wantRead, wantWrite, isRegular && !isFolder,
                                            (flags & FILE_FLAG_DELETE_ON_CLOSE) ? resolved.posix : std::string());
  HANDLE handle = AddHandle(std::move(object));
  const bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!file->CanRead()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(file->Lock());
  DWORD done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < toRead) {
    const ssize_t got = file->KeepsPosition()
                            ? ::pread(file->Fd(), bytes + done, toRead - done, file->Position() + done)
                            : ::read(file->Fd(), bytes + done, toRead - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      SetLastError(errno == EISDIR ? ERROR_INVALID_FUNCTION : Win32ErrorFromErrno(errno));
      file->Advanced(done);
      if (read) *read = done;
      return FALSE;
    }
    if (got == 0) break;
    done += static_cast<DWORD>(got);
  }
  file->Advanced(done);
  if (read) *read = done;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                      LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!file->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(file->Lock());
  DWORD done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < toWrite) {
    const ssize_t put = file->KeepsPosition()
                            ? ::pwrite(file->Fd(), bytes + done, toWrite - done, file->Position() + done)
                            : ::write(file->Fd(), bytes + done, toWrite - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      SetLastError(put == 0 ? ERROR_DISK_FULL : Win32ErrorFromErrno(errno));
      file->Advanced(done);
      if (written) *written = done;
      return FALSE;
    }
    done += static_cast<DWORD>(put);
  }
  file->Advanced(done);
  if (written) *written = done;
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD method) {
  auto file = LookupFile(handle);
  if (!file) return INVALID_SET_FILE_POINTER;
  if (method > FILE_END) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  const int64_t move = distanceHigh
                           ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                  static_cast<uint32_t>(distance))
                           : static_cast<int64_t>(distance);
  std::lock_guard<std::mutex> guard(file->Lock());
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = file->KeepsPosition() ? file->Position() : lseek(file->Fd(), 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    base = fstat(file->Fd(), &st) == 0 ? st.st_size : -1;
  }
  if (base < 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move)) {
    SetLastError(move < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  const int64_t target = base + move;
  // Asking for the current position moves nothing.
  const bool moves = method != FILE_CURRENT || move != 0;
  if (moves) {
    if (!file->KeepsPosition() && lseek(file->Fd(), target, SEEK_SET) < 0) {
      SetLastError(errno == EINVAL ? ERROR_INVALID_PARAMETER : Win32ErrorFromErrno(errno));
      return INVALID_SET_FILE_POINTER;
    }
    file->MovedTo(target);
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  const auto low = static_cast<DWORD>(target);
  // The low part can equal the error value; a caller then tells success by the last error.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
  return low;
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  auto file = LookupFile(handle);
  if (!file) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(file->Fd(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return INVALID_FILE_SIZE;
  }
  const auto size = S_ISDIR(st.st_mode) ? 0ull : static_cast<uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  const auto low = static_cast<DWORD>(size);
  if (low == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
  return low;
}

BOOL WINAPI FlushFileBuffers(HANDLE handle) {
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (!file->CanWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (fsync(file->Fd()) != 0 && errno != EINVAL && errno != EROFS) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GetFileInformationByHandleEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS informationClass,
                                         LPVOID information, DWORD size) {
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (informationClass != FileBasicInfo || !information) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (size < sizeof(FILE_BASIC_INFO)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  struct stat st;
  if (fstat(file->Fd(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  FILE_BASIC_INFO basic;
  basic.CreationTime.QuadPart = static_cast<LONGLONG>(FileTimeTicks(st.st_mtim));
  basic.LastAccessTime.QuadPart = static_cast<LONGLONG>(FileTimeTicks(st.st_atim));
  basic.LastWriteTime.QuadPart = static_cast<LONGLONG>(FileTimeTicks(st.st_mtim));
  basic.ChangeTime.QuadPart = static_cast<LONGLONG>(FileTimeTicks(st.st_ctim));
  basic.FileAttributes = AttributesOf(file->Fd(), st);
  std::memcpy(information, &basic, sizeof basic);
  return TRUE;
}

BOOL WINAPI GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION information) {
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (!information) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat st;
  if (fstat(file->Fd(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  auto toFileTime = [](const struct timespec& time) {
    const ULONGLONG ticks = FileTimeTicks(time);
    FILETIME out;
    out.dwLowDateTime = static_cast<DWORD>(ticks);
    out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return out;
  };
  const auto size = S_ISDIR(st.st_mode) ? 0ull : static_cast<uint64_t>(st.st_size);
  const auto device = static_cast<uint64_t>(st.st_dev);
  const auto inode = static_cast<uint64_t>(st.st_ino);
  information->dwFileAttributes = AttributesOf(file->Fd(), st);
  information->ftCreationTime = toFileTime(st.st_mtim);
  information->ftLastAccessTime = toFileTime(st.st_atim);
  information->ftLastWriteTime = toFileTime(st.st_mtim);
  information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size);
  information->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  information->nFileIndexHigh = static_cast<DWORD>(inode >> 32);
  information->nFileIndexLow = static_cast<DWORD>(inode);
  return TRUE;
}

DWORD WINAPI GetFileType(HANDLE handle) {
  auto file = LookupFile(handle);
  if (!file) return FILE_TYPE_UNKNOWN;
  struct stat st;
  if (fstat(file->Fd(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return FILE_TYPE_UNKNOWN;
  }
  SetLastError(NO_ERROR);
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return FILE_TYPE_DISK;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_CHAR;
}
