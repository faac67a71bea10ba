#include "Platform/Posix/ShareModes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace Platform::Posix {

namespace {

// Markers live at the top of the offset range, where no file has data.
constexpr off_t kMarkerBase = 0x7FFFFFFFFFFF0000LL;
enum Marker : off_t { kHasRead, kHasWrite, kHasDelete, kDeniesRead, kDeniesWrite, kDeniesDelete };

bool MarkerHeld(int fd, Marker marker) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + marker;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

bool TakeMarker(int fd, Marker marker) {
  struct flock lock = {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + marker;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Holds the exclusive flock() of a descriptor for one check-and-take step.
class Gate {
 public:
  explicit Gate(int fd) : m_Fd(fd) {
    while (flock(m_Fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~Gate() { flock(m_Fd, LOCK_UN); }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

 private:
  int m_Fd;
};

}  // namespace

bool AcquireShare(int fd, const ShareRequest& request) {
  if (!request.read && !request.write && !request.del) return true;
  Gate gate(fd);
  const bool conflict = (request.read && MarkerHeld(fd, kDeniesRead)) ||
                        (request.write && MarkerHeld(fd, kDeniesWrite)) ||
                        (request.del && MarkerHeld(fd, kDeniesDelete)) ||
                        (!request.shareRead && MarkerHeld(fd, kHasRead)) ||
                        (!request.shareWrite && MarkerHeld(fd, kHasWrite)) ||
                        (!request.shareDelete && MarkerHeld(fd, kHasDelete));
  if (conflict) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  // A file system without byte-range locks leaves shares unenforced rather than failing opens.
  if (request.read) TakeMarker(fd, kHasRead);
  if (request.write) TakeMarker(fd, kHasWrite);
  if (request.del) TakeMarker(fd, kHasDelete);
  if (!request.shareRead) TakeMarker(fd, kDeniesRead);
  if (!request.shareWrite) TakeMarker(fd, kDeniesWrite);
  if (!request.shareDelete) TakeMarker(fd, kDeniesDelete);
  return true;
}

bool DeleteAllowed(const std::string& posix) {
  const int fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return true;
  bool allowed;
  {
    Gate gate(fd);
    allowed = !MarkerHeld(fd, kDeniesDelete);
  }
  close(fd);
  if (!allowed) SetLastError(ERROR_SHARING_VIOLATION);
  return allowed;
}

}  // namespace Platform::Posix
