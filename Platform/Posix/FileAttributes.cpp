#include "Platform/Posix/FileAttributes.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

DWORD AttributesOf(const std::string& posix, const struct stat& st) {
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_ARCHIVE;
  char text[16];
  const ssize_t length = getxattr(posix.c_str(), kXattrName, text, sizeof text);
  return Combine(ParseStored(text, length), st);
}

ULONGLONG FileTimeTicks(const struct timespec& time) {
  return (static_cast<ULONGLONG>(time.tv_sec) + 11644473600ull) * 10000000ull + static_cast<ULONGLONG>(time.tv_nsec) / 100;
}

DWORD AttributesOf(int fd, const struct stat& st) {
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_ARCHIVE;
  char text[16];
  const ssize_t length = fgetxattr(fd, kXattrName, text, sizeof text);
  return Combine(ParseStored(text, length), st);
}

bool StoreAttributes(const std::string& posix, const struct stat& st, DWORD attributes) {
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return true;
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
