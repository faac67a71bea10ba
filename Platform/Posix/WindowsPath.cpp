/*
 * Works on Windows-style paths held as code page 932 bytes, without touching any file system.
 * Classify sorts a path by its prefix, RootLength measures its root, and FullPath joins a non-full
 * path to the current folders and normalises it with Collapse, turning device names into
 * "\\.\NAME" first. The remaining helpers test and compare single names: invalid characters,
 * case-insensitive equality and wildcard matching. Each scan steps by CharLength, so the trail
 * byte of a double-byte character is never taken for a separator or another special byte.
 */
#include "Platform/Posix/WindowsPath.h"

namespace Platform::Posix::WindowsPath {

// Counts characters, not bytes: "a" followed by a double-byte character is 3 bytes and 2
// characters.
size_t CharCount(std::string_view text) {
  if (IsAscii(text)) return text.size();
  size_t count = 0;
  for (size_t i = 0; i < text.size(); i += CharLength(text, i)) ++count;
  return count;
}

// Only a lead byte standing last at a character boundary, with its trail missing, is cut;
// everything before it is returned unchanged.
std::string_view DropLoneLeadByte(std::string_view text) {
  if (IsAscii(text)) return text;
  size_t i = 0;
  while (i < text.size()) {
    if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 == text.size()) {
      return text.substr(0, i);
    }
    i += CharLength(text, i);
  }
  return text;
}

// "\\.\COM1" is Device, "\\?\C:\x" Verbatim, "\\srv\share" and "\\" alone Unc, "\x" Rooted, "C:\x"
// DriveAbsolute, "C:x" DriveRelative, "x" Relative; "\\.x" is Unc because its fourth byte is no
// separator.
Kind Classify(std::string_view path) {
  if (path.empty()) return Kind::Empty;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    if (path.size() >= 4 && IsSeparator(path[3])) {
      if (path[2] == '.') return Kind::Device;
      if (path[2] == '?') return Kind::Verbatim;
    }
    return Kind::Unc;
  }
  if (IsSeparator(path[0])) return Kind::Rooted;
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    return (path.size() >= 3 && IsSeparator(path[2])) ? Kind::DriveAbsolute : Kind::DriveRelative;
  }
  return Kind::Relative;
}

namespace {

// Offset just past the separator that ends the component starting at `from`, or the end.
size_t SkipComponent(std::string_view text, size_t from) {
  size_t i = from;
  while (i < text.size() && !IsSeparator(text[i])) i += CharLength(text, i);
  // For "\\srv\share" from 2, the scan stops at the separator at 5 and returns 6.
  return i < text.size() ? i + 1 : i;
}

}  // namespace

// The UNC root takes the server and the share with the separator after them: "\\srv\share\dir"
// gives 6, then 12, so the root is "\\srv\share\".
size_t RootLength(std::string_view full) {
  switch (Classify(full)) {
    case Kind::DriveAbsolute: return 3;
    case Kind::DriveRelative: return 2;
    case Kind::Device:
    case Kind::Verbatim: return 4;
    case Kind::Unc: return SkipComponent(full, SkipComponent(full, 2));
    case Kind::Rooted: return 1;
    default: return 0;
  }
}

// Traced on "C:\a\.\b\..\c." with root 3: a is kept, "." is dropped, b is pushed and popped by
// "..", and "c." is last so it is not trimmed here. The output "C:\a\c." then loses its dot in the
// final loop and becomes "C:\a\c". ".." never climbs above the root.
std::string Collapse(std::string_view path, size_t rootLength) {
  if (rootLength > path.size()) rootLength = path.size();
  std::string root(path.substr(0, rootLength));
  for (char& c : root) {
    if (c == '/') c = '\\';
  }
  std::vector<std::string_view> parts;  // views into `path`
  size_t i = rootLength;
  bool trailing = false;  // the result ends with a separator after its last component
  while (i < path.size()) {
    if (IsSeparator(path[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < path.size() && !IsSeparator(path[i])) i += CharLength(path, i);
    std::string_view name = path.substr(start, i - start);
    const bool separated = i < path.size();
    if (name == ".") {
      // "C:\a\." ends without a separator, so the result is "C:\a" with none.
      trailing = separated && !parts.empty();
      continue;
    }
    if (name == "..") {
      if (!parts.empty()) parts.pop_back();
      trailing = separated && !parts.empty();
      continue;
    }
    // '.' (0x2E) is never a trail byte, so the last byte being '.' means a dot character.
    if (separated && name.back() == '.') name.remove_suffix(1);
    parts.push_back(name);
    trailing = separated;
  }
  std::string out = root;
  out.reserve(path.size());
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '\\';
    out += parts[k];
  }
  if (trailing && !parts.empty()) out += '\\';
  // Trailing dots and blanks go; neither byte can be a trail byte. The root stays.
  while (out.size() > root.size() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  return out;
}

namespace {

// The caller has checked an ASCII letter through Classify: 'c' gives 2.
size_t DriveIndex(char letter) { return static_cast<size_t>(AsciiUpper(letter) - 'A'); }

// The root of the current folder: "C:" for a drive, "\\server\share" for a UNC folder.
std::string RootOfCurrent(const std::string& current) {
  // Trailing separators are trimmed so that a rooted path adds exactly one: current "C:\work" has
  // root "C:\", which becomes "C:", and "\x" then yields "C:\x".
  const size_t root = RootLength(current);
  std::string out = current.substr(0, root);
  while (!out.empty() && IsSeparator(out.back())) out.pop_back();
  return out;
}

}  // namespace

// Takes the last component, cuts it at the first '.' or ':' and drops trailing blanks.
// "C:\dir\com1.txt" gives "com1" in its own letter case; "COM0" and "COM10" give the empty text.
std::string DeviceName(std::string_view path) {
  size_t start = 0;
  if (IsAscii(path)) {
    const size_t last = path.find_last_of("\\/");
    start = last == std::string_view::npos ? 0 : last + 1;
  } else {
    for (size_t i = 0; i < path.size(); i += CharLength(path, i)) {
      if (IsSeparator(path[i])) start = i + 1;
    }
  }
  std::string_view name = path.substr(start);
  const size_t cut = name.find_first_of(".:");
  if (cut != std::string_view::npos) name = name.substr(0, cut);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // Every device name has three or four characters.
  if (name.size() < 3 || name.size() > 4) return std::string();
  std::string upper;
  for (char c : name) upper += AsciiUpper(c);
  const bool plain = upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL";
  const bool numbered = upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 ||
                                              upper.compare(0, 3, "LPT") == 0) &&
                        upper[3] >= '1' && upper[3] <= '9';
  return (plain || numbered) ? std::string(name) : std::string();
}

// True only when Collapse would leave the path as it is. It needs no '/', no empty component, no
// component ending in '.' (which also catches "." and "..") and no dot or blank at the end.
// "C:\a\b" and "C:\a\" pass; "C:\a\\b" and "C:\a\..\b" do not.
bool IsCollapsedDrivePath(std::string_view path) {
  if (path.size() < 3 || path[2] != '\\') return false;
  size_t start = 3;  // where the current name began
  const bool ascii = IsAscii(path);
  for (size_t i = 3; i < path.size(); i += ascii ? 1 : CharLength(path, i)) {
    if (path[i] == '/') return false;
    if (path[i] != '\\') continue;
    if (i == start || path[i - 1] == '.') return false;
    start = i + 1;
  }
  const char last = path.back();
  return last != '.' && last != ' ';
}

// A device name wins over any drive, rooted or relative path, so "C:\x\NUL.txt" gives "\\.\NUL".
// Apart from the empty path, every path succeeds.
DWORD FullPath(std::string_view path, const CurrentFolders& folders, std::string& full) {
  std::string joined;
  const Kind kind = Classify(path);
  if (kind == Kind::Empty) return ERROR_INVALID_NAME;
  if (kind != Kind::Unc && kind != Kind::Device && kind != Kind::Verbatim) {
    const std::string device = DeviceName(path);
    if (!device.empty()) {
      full = "\\\\.\\" + device;
      return ERROR_SUCCESS;
    }
  }
  // Most paths given to the layer are full already.
  if (kind == Kind::DriveAbsolute && IsCollapsedDrivePath(path)) {
    full.assign(path);
    return ERROR_SUCCESS;
  }
  switch (kind) {
    case Kind::Empty: break;
    case Kind::DriveAbsolute:
    case Kind::Unc:
    case Kind::Device:
    case Kind::Verbatim: joined.assign(path); break;
    case Kind::DriveRelative: {
      // The current folder of a drive is kept with a separator at its end, so "C:" alone
      // names it with that separator.
      const char letter = path[0];
      // With current "C:\work", "C:x" gives "C:\work\x"; "D:x" with no folder kept for D gives
      // "D:\x".
      std::string base;
      if (folders.current.size() >= 2 && folders.current[1] == ':' &&
          AsciiUpper(folders.current[0]) == AsciiUpper(letter)) {
        base = folders.current;
      } else if (!folders.drives[DriveIndex(letter)].empty()) {
        base = folders.drives[DriveIndex(letter)];
      } else {
        base = std::string(1, letter) + ":";
      }
      if (base.empty() || !IsSeparator(base.back())) base += '\\';
      joined = base + std::string(path.substr(2));
      break;
    }
    // With current "\\srv\share\d", "\x" becomes "\\srv\share\x".
    case Kind::Rooted: joined = RootOfCurrent(folders.current) + std::string(path); break;
    // A doubled separator, left when the current folder ends with one, is merged by Collapse.
    case Kind::Relative: joined = folders.current + "\\" + std::string(path); break;
  }
  full = Collapse(joined, RootLength(joined));
  return ERROR_SUCCESS;
}

// Returns npos when no name follows the root or the last separator: "C:\x" gives 3, while "C:\",
// "C:\a\" and "\x" give npos.
size_t FilePartOffset(std::string_view full) {
  size_t part = 0;
  if (IsAscii(full)) {
    const size_t last = full.find_last_of("\\/");
    part = last == std::string_view::npos ? 0 : last + 1;
  } else {
    for (size_t i = 0; i < full.size(); i += CharLength(full, i)) {
      if (IsSeparator(full[i])) part = i + 1;
    }
  }
  return (part < 3 || part >= full.size()) ? std::string_view::npos : part;
}

// Empty components are skipped: "C:\a\\b\" with root 3 gives "a" and "b".
std::vector<std::string> Components(std::string_view full, size_t rootLength) {
  std::vector<std::string> out;
  size_t i = rootLength < full.size() ? rootLength : full.size();
  while (i < full.size()) {
    if (IsSeparator(full[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < full.size() && !IsSeparator(full[i])) i += CharLength(full, i);
    out.emplace_back(full.substr(start, i - start));
  }
  return out;
}

// A single name with no wildcard, since '*' and '?' are invalid characters, and one that does not
// end in a dot.
bool IsPlainName(std::string_view mask) {
  return !mask.empty() && mask != "." && mask != ".." && mask.back() != '.' && !HasInvalidNameChar(mask);
}

// Double-byte characters are skipped whole, so a trail byte 0x5C is not taken for '\'; bytes below
// 0x20 are invalid.
bool HasInvalidNameChar(std::string_view name) {
  for (size_t i = 0; i < name.size(); i += CharLength(name, i)) {
    if (CharLength(name, i) == 2) continue;
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20) return true;
    switch (c) {
      case '<': case '>': case ':': case '"': case '|': case '?': case '*': case '\\': case '/':
        return true;
      default: break;
    }
  }
  return false;
}

namespace {

// Characters of different widths never match. Double-byte characters are compared byte for byte
// without case folding; single bytes are compared after ASCII upper-casing.
bool SameChar(std::string_view a, size_t i, size_t la, std::string_view b, size_t j, size_t lb) {
  if (la != lb) return false;
  if (la == 2) return a[i] == b[j] && a[i + 1] == b[j + 1];
  return AsciiUpper(a[i]) == AsciiUpper(b[j]);
}

}  // namespace

// Both texts must end together: "Abc" equals "aBC", but "ab" does not equal "abc".
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const size_t la = CharLength(a, i), lb = CharLength(b, j);
    if (!SameChar(a, i, la, b, j, lb)) return false;
    i += la;
    j += lb;
  }
  return i == a.size() && j == b.size();
}

// '?' takes one whole character of either width. On a mismatch the latest '*' absorbs one more
// character of the name. For "*.txt" against "b.txt", '.' first fails against 'b', the star takes
// 'b', and the rest matches.
bool MatchWildcard(std::string_view pattern, std::string_view name) {
  // Iterative match with one back-tracking point for the latest '*'.
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    if (p < pattern.size()) {
      const size_t lp = CharLength(pattern, p), ln = CharLength(name, n);
      if (pattern[p] == '?') {
        p += 1;
        n += ln;
        continue;
      }
      if (SameChar(pattern, p, lp, name, n, ln)) {
        p += lp;
        n += ln;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP;
    starN += CharLength(name, starN);
    n = starN;
  }
  while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '.')) ++p;
  return p == pattern.size();
}

}  // namespace Platform::Posix::WindowsPath
