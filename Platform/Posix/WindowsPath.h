// Windows path rules as pure functions of their input: no file system, no process state.
// Internal to the layer; the file functions build on them and tests check them by tables.
//
// Text is code page 932: a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it are one
// character, so a trail byte 0x5C or 0x2F is never a separator. A lead byte at the very end of a
// text is one character of its own; nothing reads past the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Bytes.h"
#include "Platform/Posix/Win32Base.h"

namespace Platform::Posix::WindowsPath {

using Marrowstone::Bytes::IsLeadByte;
using Marrowstone::Bytes::CharLength;
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }
inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether every byte of a text is below 0x80: no lead byte, so every byte is a character.
inline bool IsAscii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    unsigned long long word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; n > 0; ++p, --n) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

// Characters of a text (what the ...A functions count after conversion to UTF-16).
size_t CharCount(std::string_view text);
// The text without a lead byte that ends it alone: converting an ...A argument drops such a
// byte, so "abc\x83" names "abc".
std::string_view DropLoneLeadByte(std::string_view text);

// What a path names before it is made full.
enum class Kind {
  Empty,
  DriveAbsolute,  // "C:\x"
  DriveRelative,  // "C:x", "C:" (relative to that drive's current folder)
  Rooted,         // "\x" (root of the current drive)
  Relative,       // "x" (relative to the current folder)
  Unc,            // "\\server\share\x"
  Device,         // "\\.\x"
  Verbatim,       // "\\?\x"
};
Kind Classify(std::string_view path);

// Bytes at the start of a full path that ".." never removes: "C:\" -> 3; "\\server\share\" ->
// through the separator after the share (the whole text when it ends earlier); "\\.\" -> 4.
size_t RootLength(std::string_view fullPath);

// Applies the rules of full paths to the part after `rootLength` bytes: "/" becomes "\",
// repeated separators become one, "." is dropped, ".." removes the previous component (never
// past the root), a component followed by a separator loses one trailing dot, and the path
// loses its trailing dots and blanks (never past the root; a trailing separator is kept).
std::string Collapse(std::string_view path, size_t rootLength);

// The current folders a full path is made against. Each is a full path such as "C:\Game" or
// "C:\" or "\\server\share\dir"; an empty drive entry means the drive's root.
struct CurrentFolders {
  std::string current;
  std::array<std::string, 26> drives;  // per drive letter A-Z
};

// The full path of `path` as GetFullPathName makes it. "X:name" on the current drive continues
// the current folder; on another drive it continues that drive's entry, or its root (the letter
// kept as written). A last component that is a DOS device name (CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9, in any case, with or without an extension) gives "\\.\name". Returns
// ERROR_SUCCESS, or ERROR_INVALID_NAME for an empty path.
DWORD FullPath(std::string_view path, const CurrentFolders& folders, std::string& full);

// Whether a drive-absolute path is full already, as Collapse would give it back: "\\"
// separators only, each after a name, no name ending in a dot (which covers "." and ".."), and
// no trailing blank. FullPath returns such a path unchanged unless its last component is a
// device name.
bool IsCollapsedDrivePath(std::string_view path);

// Byte offset of the file part (after the last separator) of a full path; npos when the path
// ends with a separator or has no separator after its first two bytes ("\\server").
size_t FilePartOffset(std::string_view fullPath);

// Splits the part after the root into its components (SJIS aware; empty ones skipped).
std::vector<std::string> Components(std::string_view fullPath, size_t rootLength);

// The device name of a path's last component ("con" for "C:\\x\\con.txt"), or empty.
std::string DeviceName(std::string_view path);

// Whether a name has a character Windows refuses in file names: control characters,
// < > : " | ? * (and the separators).
bool HasInvalidNameChar(std::string_view name);

// Whether a search mask is a plain name: no wildcard or other character a name cannot hold,
// and not one of the dot entries (which a full path never ends with).
bool IsPlainName(std::string_view mask);

// Equality ignoring the case of ASCII letters only (trail bytes and other characters compare
// exactly).
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The file-search match: '*' any run of characters, '?' exactly one character, ASCII letters
// without regard to case; once the name is used up, the rest of the pattern matches when it is
// only '*' and '.' (so "*.*" matches names without a dot, "a.*" matches "a").
bool MatchWildcard(std::string_view pattern, std::string_view name);

}  // namespace Platform::Posix::WindowsPath
