#include "Platform/Posix/FileAttributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Platform/Posix/Win32FileSystem.h"

namespace Platform::Posix {

namespace {

constexpr char kXattrName[] = "user.mswin32.attributes";

// The stored bits, or -1 when nothing is stored.
long ParseStored(const char* text, ssize_t length) {
  if (length <= 0 || length >= 16) return -1;
  char buffer[16];
  std::copy(text, text + length, buffer);
  buffer[length] = '\0';
  char* end = nullptr;
  const unsigned long value = std::strtoul(buffer, &end, 16);
  if (end == buffer) return -1;
  return static_cast<long>(value & kStorableAttributes);
}

DWORD Combine(long stored, const struct stat& st) {
  DWORD attributes = stored < 0 ? (S_ISDIR(st.st_mode) ? 0 : FILE_ATTRIBUTE_ARCHIVE)
                                : static_cast<DWORD>(stored);
  if (S_ISDIR(st.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    attributes &= ~FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  }
  return attributes;
}

void FormatStored(DWORD attributes, char (&text)[16], int& length) {
  length = std::snprintf(text, sizeof text, "0x%x", attributes & kStorableAttributes);
}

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
  char text[16];
  const ssize_t length = getxattr(posix.c_str(), kXattrName, text, sizeof text);
  return Combine(ParseStored(text, length), st);
}

bool StoreAttributes(const std::string& posix, const struct stat& st, DWORD attributes) {
  char text[16];
  int length = 0;
  FormatStored(attributes, text, length);
  // Best effort: a file system without extended attributes keeps the read-only mark only.
  setxattr(posix.c_str(), kXattrName, text, static_cast<size_t>(length), 0);
  if (!S_ISDIR(st.st_mode)) {
    const mode_t mode = ModeFor(st, attributes);
    if (mode != (st.st_mode & 07777) && chmod(posix.c_str(), mode) != 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
  }
  return true;
}

bool StoreAttributes(int fd, const struct stat& st, DWORD attributes) {
  char text[16];
  int length = 0;
  FormatStored(attributes, text, length);
  fsetxattr(fd, kXattrName, text, static_cast<size_t>(length), 0);
  if (!S_ISDIR(st.st_mode)) {
    const mode_t mode = ModeFor(st, attributes);
    if (mode != (st.st_mode & 07777) && fchmod(fd, mode) != 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
  }
  return true;
}

}  // namespace Platform::Posix
