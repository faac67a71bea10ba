#include "Platform/Posix/ShareModes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace Platform::Posix {

namespace {

// Markers live at the top of the offset range, where no file has data.
constexpr off_t kMarkerBase = 0x7FFFFFFFFFFF0000LL;
// Ordered so that the common opens need one call each to check and to take: a shared read
// takes has-read, denies-write and denies-delete, and checks has-write, has-delete and
// denies-read.
enum Marker : off_t { kHasRead, kDeniesWrite, kDeniesDelete, kHasWrite, kHasDelete, kDeniesRead };

bool MarkerHeld(int fd, Marker marker) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + marker;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

constexpr int kMarkers = 6;

// Whether another handle holds any marker from `first` to `last`.
bool AnyMarkerHeld(int fd, int first, int last) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkerBase + first;
  lock.l_len = last - first + 1;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

// Whether another handle holds one of the markers flagged in `wanted`. One query covers them
// all when no marker in their range is held, as when the file is open nowhere else.
bool WantedMarkerHeld(int fd, const bool (&wanted)[kMarkers]) {
  int first = kMarkers, last = -1;
  for (int m = 0; m < kMarkers; ++m) {
    if (!wanted[m]) continue;
    if (first == kMarkers) first = m;
    last = m;
  }
  if (last < 0 || !AnyMarkerHeld(fd, first, last)) return false;
  for (int m = first; m <= last; ++m) {
    if (wanted[m] && MarkerHeld(fd, static_cast<Marker>(m))) return true;
  }
  return false;
}

// Takes the flagged markers, each run of neighbours in one call.
void TakeMarkers(int fd, const bool (&take)[kMarkers]) {
  for (int m = 0; m < kMarkers;) {
    if (!take[m]) {
      ++m;
      continue;
    }
    int end = m;
    while (end + 1 < kMarkers && take[end + 1]) ++end;
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kMarkerBase + m;
    lock.l_len = end - m + 1;
    fcntl(fd, F_OFD_SETLK, &lock);
    m = end + 1;
  }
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
  bool conflicting[kMarkers] = {};  // markers whose holder conflicts with this request
  conflicting[kDeniesRead] = request.read;
  conflicting[kDeniesWrite] = request.write;
  conflicting[kDeniesDelete] = request.del;
  conflicting[kHasRead] = !request.shareRead;
  conflicting[kHasWrite] = !request.shareWrite;
  conflicting[kHasDelete] = !request.shareDelete;
  if (WantedMarkerHeld(fd, conflicting)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  // A file system without byte-range locks leaves shares unenforced rather than failing opens.
  bool take[kMarkers] = {};
  take[kHasRead] = request.read;
  take[kHasWrite] = request.write;
  take[kHasDelete] = request.del;
  take[kDeniesRead] = !request.shareRead;
  take[kDeniesWrite] = !request.shareWrite;
  take[kDeniesDelete] = !request.shareDelete;
  TakeMarkers(fd, take);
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
