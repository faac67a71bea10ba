#include "Platform/Posix/FileAttributes.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/NeverDestroyed.h"
#include "Platform/Posix/FolderNames.h"
#include "Platform/Posix/ThreadScratch.h"
#include "Platform/Posix/Win32FileSystem.h"

namespace Platform::Posix {

namespace {

constexpr char kXattrName[] = "user.mswin32.attributes";
constexpr DWORD kExtended = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

DWORD ParseStored(const char* text, ssize_t length) {
  if (length <= 0 || length >= 16) return 0;
  char buffer[16];
  std::copy(text, text + length, buffer);
  buffer[length] = '\0';
  return static_cast<DWORD>(std::strtoul(buffer, nullptr, 16)) & kExtended;
}

DWORD Combine(DWORD stored, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY | stored;
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE | stored;
  if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

int FormatStored(DWORD attributes, char (&text)[16]) {
  return std::snprintf(text, sizeof text, "0x%x", attributes & kExtended);
}

// The permission bits for the read-only mark: all write bits go; clearing the mark gives the
// owner the write bit back.
mode_t ModeFor(const struct stat& st, DWORD attributes) {
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if (!(mode & S_IWUSR)) {
    mode |= S_IWUSR;
  }
  return mode;
}

// The stored attributes read before, by file identity (see the header): an open-addressing
// table, as lookups are as frequent as the stat calls they follow.
struct KnownFile {
  dev_t device;
  ino_t inode;
  int64_t changed;  // the change time in nanoseconds; kNever in a free or forgotten slot
  DWORD stored;
};

constexpr int64_t kNever = INT64_MIN;
// An add-on's or a game's folders hold some ten thousand files; when the table is half full at
// its largest, the values kept are dropped and kept anew.
constexpr size_t kFirstSlots = 1024;
constexpr size_t kMaxSlots = 131072;
constexpr size_t kMaxKnownDevices = 64;

struct KnownAttributes {
  std::mutex lock;
  std::vector<KnownFile> slots;  // empty, or a power of two of them
  size_t used = 0;
  std::vector<std::pair<dev_t, bool>> devices;  // whether values on the device may be kept
};

KnownAttributes& Known() {
  return Marrowstone::NeverDestroyed<KnownAttributes>();  // used from static destructors
}

int64_t Nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// The slot of the file in the table (its own, or the free one where it would go); the table is
// never full.
KnownFile& SlotOf(KnownAttributes& known, dev_t device, ino_t inode) {
  const size_t mask = known.slots.size() - 1;
  // The files of a folder mostly have neighbouring inode numbers and are looked up one after
  // another: each run of 8 inode numbers has 8 neighbouring slots, so a walk touches few memory
  // lines, and the runs are spread by a hash, so that dense numbers make no long probe chains.
  const uint64_t run = ((static_cast<uint64_t>(inode) >> 3) ^ static_cast<uint64_t>(device) * 0xC2B2AE3D27D4EB4Full) *
                       0x9E3779B97F4A7C15ull;
  const uint64_t start = (run >> 32) << 3 | (static_cast<uint64_t>(inode) & 7);
  for (size_t i = static_cast<size_t>(start) & mask;; i = (i + 1) & mask) {
    KnownFile& slot = known.slots[i];
    if (slot.changed == kNever && slot.inode == 0 && slot.device == 0) return slot;
    if (slot.inode == inode && slot.device == device) return slot;
  }
}

void Grow(KnownAttributes& known) {
  std::vector<KnownFile> old = std::move(known.slots);
  const size_t size = old.empty() ? kFirstSlots : std::min(old.size() * 2, kMaxSlots);
  known.slots.assign(size, KnownFile{0, 0, kNever, 0});
  known.used = 0;
  if (size == old.size()) return;  // at the largest: start over
  for (const KnownFile& file : old) {
    if (file.changed == kNever) continue;
    SlotOf(known, file.device, file.inode) = file;
    ++known.used;
  }
}

// Local file systems that set a file's change time whenever its extended attributes change. A
// network file system may show a change time that its client has not yet refreshed.
bool KeepsChangeTimes(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// The stored attributes kept for the file whose stat is `st`; false when none answers for it.
bool KnownStoredOf(const struct stat& st, DWORD& stored) {
  KnownAttributes& known = Known();
  std::lock_guard<std::mutex> guard(known.lock);
  if (known.slots.empty()) return false;
  const KnownFile& file = SlotOf(known, st.st_dev, st.st_ino);
  if (file.changed == kNever || file.changed != Nanoseconds(st.st_ctim)) return false;
  stored = file.stored;
  return true;
}

// Whether values read on the file's device may be kept; `describe` fills in a statfs of the
// file system when the device is new.
template <typename Describe>
bool DeviceKeepsLocked(KnownAttributes& known, dev_t device, Describe describe) {
  for (const auto& entry : known.devices) {
    if (entry.first == device) return entry.second;
  }
  struct statfs fs;
  const bool keeps = describe(fs) == 0 && KeepsChangeTimes(fs);
  if (known.devices.size() < kMaxKnownDevices) known.devices.emplace_back(device, keeps);
  return keeps;
}

// Keeps what a read of the extended attribute gave (`length` and errno as getxattr left them)
// for the file whose stat, taken before the read, is `st`. Only a value or a plain absence is
// kept; other failures (permissions, errors of the file system) are asked again next time.
template <typename Describe>
void Remember(const struct stat& st, ssize_t length, int error, DWORD stored, Describe describe) {
  if (length < 0 && error != ENODATA) return;
  if (!TimesSettled(st)) return;
  KnownAttributes& known = Known();
  std::lock_guard<std::mutex> guard(known.lock);
  if (!DeviceKeepsLocked(known, st.st_dev, describe)) return;
  if ((known.used + 1) * 2 > known.slots.size()) Grow(known);
  KnownFile& file = SlotOf(known, st.st_dev, st.st_ino);
  // A slot is taken once: a forgotten or outdated file's slot is its own again.
  if (file.inode == 0 && file.device == 0 && file.changed == kNever) ++known.used;
  file = {st.st_dev, st.st_ino, Nanoseconds(st.st_ctim), stored};
}

void Forget(const struct stat& st) {
  KnownAttributes& known = Known();
  std::lock_guard<std::mutex> guard(known.lock);
  if (known.slots.empty()) return;
  KnownFile& file = SlotOf(known, st.st_dev, st.st_ino);
  if (file.inode == st.st_ino && file.device == st.st_dev) file.changed = kNever;
}

DWORD ReadAttributes(const char* path, const struct stat& st) {
  char text[16];
  const ssize_t length = getxattr(path, kXattrName, text, sizeof text);
  const int error = errno;
  const DWORD stored = ParseStored(text, length);
  Remember(st, length, error, stored, [&](struct statfs& fs) { return statfs(path, &fs); });
  return stored;
}

}  // namespace

DWORD AttributesOf(const std::string& posix, const struct stat& st) {
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_ARCHIVE;
  DWORD stored;
  if (!KnownStoredOf(st, stored)) stored = ReadAttributes(posix.c_str(), st);
  return Combine(stored, st);
}

DWORD AttributesOf(std::string_view folder, std::string_view name, const struct stat& st) {
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_ARCHIVE;
  DWORD stored;
  if (!KnownStoredOf(st, stored)) {
    ThreadScratch<std::string> scratch;
    std::string& path = *scratch;
    path.assign(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path.append(name);
    stored = ReadAttributes(path.c_str(), st);
  }
  return Combine(stored, st);
}

ULONGLONG FileTimeTicks(const struct timespec& time) {
  return (static_cast<ULONGLONG>(time.tv_sec) + 11644473600ull) * 10000000ull + static_cast<ULONGLONG>(time.tv_nsec) / 100;
}

DWORD AttributesOf(int fd, const struct stat& st) {
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_ARCHIVE;
  DWORD stored;
  if (!KnownStoredOf(st, stored)) {
    char text[16];
    const ssize_t length = fgetxattr(fd, kXattrName, text, sizeof text);
    const int error = errno;
    stored = ParseStored(text, length);
    Remember(st, length, error, stored, [&](struct statfs& fs) { return fstatfs(fd, &fs); });
  }
  return Combine(stored, st);
}

bool StoreAttributes(const std::string& posix, const struct stat& st, DWORD attributes) {
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return true;
  Forget(st);
  char text[16];
  const int length = FormatStored(attributes, text);
  if (attributes & kExtended) {
    setxattr(posix.c_str(), kXattrName, text, static_cast<size_t>(length), 0);
  } else {
    removexattr(posix.c_str(), kXattrName);
  }
  if (S_ISREG(st.st_mode)) {
    const mode_t mode = ModeFor(st, attributes);
    if (mode != (st.st_mode & 07777) && chmod(posix.c_str(), mode) != 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
  }
  return true;
}

bool StoreAttributes(int fd, const struct stat& st, DWORD attributes) {
  if (!S_ISREG(st.st_mode)) return true;
  Forget(st);
  char text[16];
  const int length = FormatStored(attributes, text);
  if (attributes & kExtended) {
    fsetxattr(fd, kXattrName, text, static_cast<size_t>(length), 0);
  } else {
    fremovexattr(fd, kXattrName);
  }
  const mode_t mode = ModeFor(st, attributes);
  if (mode != (st.st_mode & 07777) && fchmod(fd, mode) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

}  // namespace Platform::Posix
