#include "Platform/Posix/PathMap.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <mutex>
#include <vector>

#include "Platform/NeverDestroyed.h"
#include "Platform/Posix/Cp932.h"
#include "Platform/Posix/FolderNames.h"
#include "Platform/Posix/ThreadScratch.h"
#include "Platform/Posix/WindowsPath.h"

namespace Platform::Posix {

namespace WP = WindowsPath;

namespace {

const char* DrivesFolder() {
  const char* folder = std::getenv("MS_WIN32_DRIVES");
  return (folder && *folder) ? folder : nullptr;
}

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

std::string JoinPosix(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The process's current folders, made from the POSIX working folder on first use.
struct CurrentState {
  std::mutex lock;
  bool ready = false;
  std::atomic<bool> readySeen{false};  // `ready`, readable without the lock
  WP::CurrentFolders folders;
};

CurrentState& State() {
  return Marrowstone::NeverDestroyed<CurrentState>();  // used from static destructors
}

void EnsureReadyLocked(CurrentState& state) {
  if (state.ready) return;
  std::string current;
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (cwd) current = ToWindowsPath(cwd.get());
  if (current.empty()) current = "Z:\\";
  state.folders.current = current;
  state.folders.drives[static_cast<size_t>(WP::AsciiUpper(current[0]) - 'A')] = current;
  state.ready = true;
  state.readySeen.store(true, std::memory_order_release);
}

// The current folders are made on first use of any path, absolute or not.
void EnsureReady() {
  CurrentState& state = State();
  if (state.readySeen.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(state.lock);
  EnsureReadyLocked(state);
}

WP::CurrentFolders SnapshotFolders() {
  CurrentState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  EnsureReadyLocked(state);
  return state.folders;
}

// Where the components of a POSIX path being made begin and end: component i is the bytes
// [Start(i), End(i)); the part before component i (the drive's folder for i = 0) ends at
// Before(i). Most paths have few components: those live on the stack.
class ComponentBounds {
 public:
  explicit ComponentBounds(size_t rootLength) : m_RootLength(rootLength) {}
  void Add(size_t start, size_t end) {
    if (m_Count < kInline) {
      m_Inline[m_Count] = {start, end};
    } else {
      m_More.push_back({start, end});
    }
    ++m_Count;
  }
  size_t Count() const { return m_Count; }
  size_t Start(size_t i) const { return At(i).start; }
  size_t End(size_t i) const { return At(i).end; }
  size_t Before(size_t i) const { return i == 0 ? m_RootLength : End(i - 1); }

 private:
  struct Span {
    size_t start, end;
  };
  static constexpr size_t kInline = 32;
  const Span& At(size_t i) const { return i < kInline ? m_Inline[i] : m_More[i - kInline]; }
  size_t m_RootLength;
  size_t m_Count = 0;
  Span m_Inline[kInline];  // the first m_Count are set
  std::vector<Span> m_More;
};

// A component of a Windows path whose bytes may also be a name on disk that is not UTF-8.
struct RawName {
  size_t component;
  std::string name;
};

// Where a component does not exist as converted but its bytes do as a name (IsRawCp932Name),
// the path takes that name; true when any was taken (`posix` and `bounds` then describe the new
// path). Only paths that are missing as converted come here.
bool SubstituteRawNames(std::string& posix, ComponentBounds& bounds, const std::vector<RawName>& raws) {
  std::string rebuilt = posix.substr(0, bounds.Before(0));
  ComponentBounds next(bounds.Before(0));
  bool changed = false;
  size_t r = 0;
  for (size_t i = 0; i < bounds.Count(); ++i) {
    if (rebuilt.empty() || rebuilt.back() != '/') rebuilt += '/';
    const size_t start = rebuilt.size();
    rebuilt.append(posix, bounds.Start(i), bounds.End(i) - bounds.Start(i));
    if (r < raws.size() && raws[r].component == i) {
      struct stat st;
      if (lstat(rebuilt.c_str(), &st) != 0 && errno == ENOENT) {
        std::string raw = rebuilt.substr(0, start) + raws[r].name;
        if (lstat(raw.c_str(), &st) == 0) {
          rebuilt = std::move(raw);
          changed = true;
        }
      }
      ++r;
    }
    next.Add(start, rebuilt.size());
  }
  if (changed) {
    posix = std::move(rebuilt);
    bounds = std::move(next);
  }
  return changed;
}

// stat (or lstat) of the first `length` bytes of `path`, ended in place for the call.
int StatPrefix(std::string& path, size_t length, struct stat& st, bool follow) {
  char* const text = &path[0];
  const char saved = length < path.size() ? text[length] : '\0';
  if (length < path.size()) text[length] = '\0';
  const int result = follow ? stat(text, &st) : lstat(text, &st);
  const int error = errno;
  if (length < path.size()) text[length] = saved;
  errno = error;
  return result;
}

// The stat (following links) of an existing path whose lstat is `st`, when it is a folder.
bool FolderStat(std::string& path, size_t length, const struct stat& st, struct stat& folder) {
  if (S_ISDIR(st.st_mode)) {
    folder = st;
    return true;
  }
  return S_ISLNK(st.st_mode) && StatPrefix(path, length, folder, true) == 0 && S_ISDIR(folder.st_mode);
}

// Whether a kept folder listing shows at once that the path's component `missing` does not
// exist in any letter case in its folder, which exists. Asked after the lstat of the whole path
// failed with ENOENT: the system then got as far as a missing component, so every folder before
// it was searchable.
bool KnownMissing(std::string& path, const ComponentBounds& bounds, size_t& missing) {
  const size_t count = bounds.Count();
  const size_t folderLength = KeptFolderLacking(path, bounds.Before(count - 1));
  if (folderLength == 0) return false;
  size_t k = 0;
  while (k < count && bounds.Before(k) != folderLength) ++k;
  if (k == count) return false;
  struct stat folder;
  if (StatPrefix(path, folderLength, folder, true) != 0 || !S_ISDIR(folder.st_mode)) return false;
  const std::string_view text = path;
  if (!KeptListingLacks(text.substr(0, folderLength), folder,
                        text.substr(bounds.Start(k), bounds.End(k) - bounds.Start(k)))) {
    return false;
  }
  missing = k;
  return true;
}

// Settles `path` (the drive's folder and the components given, joined) when the lstat of the
// whole failed with `failure`: the longest part that exists as written is kept, each later
// component is taken in the letter case found on disk (same length: only ASCII letters differ),
// and from the first one that is missing on the components keep the given spelling. Fills in
// parentExists and what is known of the last component.
void WalkMissing(std::string& path, const ComponentBounds& bounds, int failure, bool& parentExists,
                 ResolvedPath& resolved) {
  const size_t count = bounds.Count();
  size_t known;
  if (failure == ENOENT && KnownMissing(path, bounds, known)) {
    if (known + 1 == count) {
      resolved.lastMissing = true;
    } else {
      parentExists = false;
    }
    return;
  }

  // The first `good` names exist as written (0: only the drive's root); one more failed with
  // `failure`.
  size_t good = count - 1;
  struct stat st;
  for (; good > 0; --good) {
    if (StatPrefix(path, bounds.Before(good), st, false) == 0) break;
    failure = errno;
  }
  struct stat folder;
  bool isFolder;
  if (good == 0) {
    isFolder = StatPrefix(path, bounds.Before(0), folder, true) == 0 && S_ISDIR(folder.st_mode);
  } else {
    isFolder = FolderStat(path, bounds.Before(good), st, folder);
  }
  // A component before the last that is no folder: nothing below it exists.
  bool missing = good > 0 && !isFolder;
  if (missing) parentExists = false;

  for (size_t i = good; i < count; ++i) {
    const bool last = i + 1 == count;
    if (!missing) {
      bool present = false;
      int error = failure;
      if (i > good) {
        present = StatPrefix(path, bounds.End(i), st, false) == 0;
        error = errno;
      }
      bool otherCase = false;
      if (!present) {
        const size_t start = bounds.Start(i);
        const std::string_view text = path;
        if (error == ENOENT && isFolder &&
            FolderSpelling(text.substr(0, bounds.Before(i)), folder, text.substr(start, bounds.End(i) - start),
                           &path[start])) {
          otherCase = true;
        } else {
          missing = true;
          resolved.lastMissing = last && error == ENOENT;
        }
      }
      if (!last && !missing) {
        if (otherCase) {
          isFolder = StatPrefix(path, bounds.End(i), folder, true) == 0 && S_ISDIR(folder.st_mode);
        } else {
          isFolder = FolderStat(path, bounds.End(i), st, folder);
        }
        if (!isFolder) missing = true;
      }
      if (last && present) {
        resolved.st = st;
        resolved.statKnown = true;
      }
    }
    if (!last && missing) parentExists = false;
  }
}

// What an ASCII byte is in a name: most are plain; separators end it; control characters and
// < > : " | ? * are refused in names.
enum class ByteKind : unsigned char { Plain, Separator, Refused };

constexpr std::array<ByteKind, 256> MakeByteKinds() {
  std::array<ByteKind, 256> kinds{};
  for (int c = 0; c < 0x20; ++c) kinds[c] = ByteKind::Refused;
  for (const char c : {'<', '>', ':', '"', '|', '?', '*'}) kinds[static_cast<unsigned char>(c)] = ByteKind::Refused;
  kinds['\\'] = ByteKind::Separator;
  kinds['/'] = ByteKind::Separator;
  return kinds;
}
constexpr std::array<ByteKind, 256> kByteKinds = MakeByteKinds();

// Appends the POSIX form of one component (code page 932) to `posix`; false when the name has a
// character names cannot hold or is not convertible. Plain ASCII names are copied as they are.
bool AppendName(std::string_view name, std::string& posix) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return !WP::HasInvalidNameChar(name) && Cp932ToUtf8(name, posix);
    if (kByteKinds[byte] != ByteKind::Plain) return false;
  }
  posix.append(name);
  return true;
}

// The rest of ResolvePath once `resolved.full` holds the full path.
bool ResolveFull(ResolvedPath& resolved);

}  // namespace

namespace {

// The folders of mapped drives as last found, so that a lookup on a mapped drive need not follow
// the drive's link anew each time. An entry answers only while the link still leads to the same
// folder (device and inode) and the kept real path still is that folder itself: both are checked
// at each use, so a changed link or a moved folder is seen at once.
struct DriveEntry {
  bool set = false;
  std::string drives;  // the folder of drive links it was found through
  std::string real;
  dev_t device = 0;
  ino_t inode = 0;
};

struct DriveCache {
  std::mutex lock;
  DriveEntry entries[26][2];  // per letter, per spelling of the link (lower, upper case)
};

DriveCache& Drives() {
  return Marrowstone::NeverDestroyed<DriveCache>();  // used from static destructors
}

// DriveFolder into `out` (its storage reused); false when the letter is not mapped.
bool DriveFolderInto(char letter, std::string& out) {
  letter = WP::AsciiUpper(letter);
  out.clear();
  if (letter < 'A' || letter > 'Z') return false;
  if (letter == 'Z') {
    out.assign(1, '/');
    return true;
  }
  const char* folder = DrivesFolder();
  if (!folder) return false;
  const size_t index = static_cast<size_t>(letter - 'A');
  ThreadScratch<std::string> scratch;
  std::string& link = *scratch;
  for (const size_t spelling : {0, 1}) {
    link.assign(folder);
    if (link.back() != '/') link += '/';
    link += spelling == 0 ? static_cast<char>(letter - 'A' + 'a') : letter;
    link += ':';
    // A missing or dangling link, or one to no folder, maps nothing.
    struct stat target;
    if (stat(link.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) continue;
    DriveCache& cache = Drives();
    bool kept = false;
    {
      std::lock_guard<std::mutex> guard(cache.lock);
      const DriveEntry& entry = cache.entries[index][spelling];
      if (entry.set && entry.device == target.st_dev && entry.inode == target.st_ino && entry.drives == folder) {
        out = entry.real;
        kept = true;
      }
    }
    struct stat real;
    if (kept && lstat(out.c_str(), &real) == 0 && S_ISDIR(real.st_mode) && real.st_dev == target.st_dev &&
        real.st_ino == target.st_ino) {
      return true;
    }
    out = RealPath(link);
    if (out.empty() || stat(out.c_str(), &real) != 0 || !S_ISDIR(real.st_mode)) {
      out.clear();
      continue;
    }
    std::lock_guard<std::mutex> guard(cache.lock);
    DriveEntry& entry = cache.entries[index][spelling];
    entry.set = true;
    entry.drives = folder;
    entry.real = out;
    entry.device = real.st_dev;
    entry.inode = real.st_ino;
    return true;
  }
  return false;
}

}  // namespace

namespace {

// The letters A to Y that have an entry in the drives folder ("c:" or "C:"), as bits (A is bit
// 0): one read of the folder instead of a stat of both spellings of every letter. Whether an
// entry maps a drive is still DriveFolder's to say.
uint32_t LinkedDriveLetters(const char* folder) {
  DIR* dir = opendir(folder);
  if (!dir) return 0;
  uint32_t letters = 0;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '\0' || name[1] != ':' || name[2] != '\0') continue;
    const char letter = WP::AsciiUpper(name[0]);
    if (letter >= 'A' && letter < 'Z') letters |= uint32_t{1} << (letter - 'A');
  }
  closedir(dir);
  return letters;
}

}  // namespace

std::string DriveFolder(char letter) {
  std::string folder;
  DriveFolderInto(letter, folder);
  return folder;
}

bool IsCdromDrive(char letter) {
  letter = WP::AsciiUpper(letter);
  const char* folder = DrivesFolder();
  if (!folder || letter == 'Z' || DriveFolder(letter).empty()) return false;
  FILE* list = std::fopen(JoinPosix(folder, "cdrom").c_str(), "r");
  if (!list) return false;
  bool found = false;
  for (int c; (c = std::fgetc(list)) != EOF;) {
    if (WP::AsciiUpper(static_cast<char>(c)) == letter) found = true;
  }
  std::fclose(list);
  return found;
}

bool DeclaredFreeBytes(char letter, unsigned long long& bytes) {
  letter = WP::AsciiUpper(letter);
  const char* folder = DrivesFolder();
  if (!folder || letter == 'Z' || DriveFolder(letter).empty()) return false;
  FILE* list = std::fopen(JoinPosix(folder, "free").c_str(), "r");
  if (!list) return false;
  bool found = false;
  char line[128];
  while (std::fgets(line, sizeof line, list)) {
    char named = 0;
    unsigned long long value = 0;
    if (std::sscanf(line, " %c %llu", &named, &value) == 2 && WP::AsciiUpper(named) == letter) {
      bytes = value;
      found = true;
    }
  }
  std::fclose(list);
  return found;
}

std::string ToWindowsPath(const std::string& posixPath) {
  if (posixPath.empty() || posixPath[0] != '/') return {};
  char letter = 'Z';
  size_t prefix = 0;
  if (const char* drives = DrivesFolder()) {
    const uint32_t linked = LinkedDriveLetters(drives);
    for (char candidate = 'A'; candidate < 'Z'; ++candidate) {
      if (!(linked & (uint32_t{1} << (candidate - 'A')))) continue;
      const std::string folder = DriveFolder(candidate);
      if (folder.empty() || folder == "/" || folder.size() <= prefix) continue;
      if (posixPath.compare(0, folder.size(), folder) == 0 &&
          (posixPath.size() == folder.size() || posixPath[folder.size()] == '/')) {
        letter = candidate;
        prefix = folder.size();
      }
    }
  }
  std::string out = std::string(1, letter) + ":\\";
  bool first = true;
  size_t i = prefix;
  while (i < posixPath.size()) {
    if (posixPath[i] == '/') {
      ++i;
      continue;
    }
    const size_t end = std::min(posixPath.find('/', i), posixPath.size());
    if (!first) out += '\\';
    const std::string_view name = std::string_view(posixPath).substr(i, end - i);
    if (IsRawCp932Name(name)) {
      out.append(name);  // a name that is not UTF-8, presented by its bytes
    } else if (!Utf8ToCp932(name, out)) {
      return {};
    }
    first = false;
    i = end;
  }
  return out;
}

DWORD FullPathOf(const char* path, std::string& full) {
  const std::string_view text = WP::DropLoneLeadByte(path ? path : "");
  // Paths that name their drive or server need no current folder.
  switch (WP::Classify(text)) {
    case WP::Kind::DriveAbsolute:
    case WP::Kind::Unc:
    case WP::Kind::Device:
    case WP::Kind::Verbatim: {
      EnsureReady();
      static const WP::CurrentFolders none;
      return WP::FullPath(text, none, full);
    }
    default: {
      // Made under the lock rather than from a copy of every drive's folder.
      CurrentState& state = State();
      std::lock_guard<std::mutex> guard(state.lock);
      EnsureReadyLocked(state);
      return WP::FullPath(text, state.folders, full);
    }
  }
}

std::string CurrentFolder() { return SnapshotFolders().current; }

bool SetCurrentFolder(const std::string& full, const std::string& posix) {
  if (chdir(posix.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  std::string folder = full;
  // Trailing separators go, but not the second byte of a double-byte character (it may be 0x5C).
  const auto endsInSeparator = [](const std::string& text) {
    size_t last = 0;
    for (size_t i = 0; i < text.size(); i += WP::CharLength(text, i)) last = i;
    return !text.empty() && last == text.size() - 1 && WP::IsSeparator(text.back());
  };
  while (folder.size() > WP::RootLength(folder) && endsInSeparator(folder)) folder.pop_back();
  CurrentState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  EnsureReadyLocked(state);
  state.folders.current = folder;
  if (WP::Classify(folder) == WP::Kind::DriveAbsolute) {
    state.folders.drives[static_cast<size_t>(WP::AsciiUpper(folder[0]) - 'A')] = folder;
  }
  return true;
}

bool ResolvePath(const char* windowsPath, ResolvedPath& resolved) {
  if (!windowsPath || !*windowsPath) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (WP::CharCount(WP::DropLoneLeadByte(windowsPath)) > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  // The strings of `resolved` are filled in place, so a caller that keeps one for its lookups
  // reuses their storage.
  if (const DWORD error = FullPathOf(windowsPath, resolved.full)) {
    SetLastError(error);
    return false;
  }
  return ResolveFull(resolved);
}

bool ResolveSearch(const char* pattern, ResolvedPath& folder, std::string& mask, ResolvedPath* whole) {
  if (whole) whole->asWritten = whole->lastMissing = false;
  if (!pattern || !*pattern) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (WP::CharCount(WP::DropLoneLeadByte(pattern)) > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::string& full = folder.full;
  if (const DWORD error = FullPathOf(pattern, full)) {
    SetLastError(error);
    return false;
  }
  const size_t part = WP::FilePartOffset(full);
  if (part == std::string::npos) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  mask.assign(full, part, std::string::npos);
  if (whole && WP::IsPlainName(mask)) {
    whole->full.assign(full);
    // Found as written, or missing in every letter case from a folder that exists: the lookup of
    // the whole path settles the search, and the folder need not be looked up again.
    if (ResolveFull(*whole) && (whole->asWritten || whole->lastMissing)) return true;
    whole->asWritten = whole->lastMissing = false;
  }
  full.resize(part);
  // The folder is taken as ResolvePath takes a path; it is full already unless its last
  // component lost a dot that the rules of full paths drop once more.
  if (WP::CharCount(full) > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  if (WP::Classify(full) != WP::Kind::DriveAbsolute || !WP::IsCollapsedDrivePath(full)) {
    const std::string given = full;
    if (const DWORD error = FullPathOf(given.c_str(), full)) {
      SetLastError(error);
      return false;
    }
  }
  if (!ResolveFull(folder)) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

namespace {

bool ResolveFull(ResolvedPath& resolved) {
  std::string& full = resolved.full;
  resolved.isDevice = false;
  resolved.asWritten = false;
  switch (WP::Classify(full)) {
    case WP::Kind::DriveAbsolute: break;
    case WP::Kind::Verbatim:
      if (WP::Classify(std::string_view(full).substr(4)) == WP::Kind::DriveAbsolute) {
        full.erase(0, 4);
        break;
      }
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    case WP::Kind::Device: {
      // Of the DOS devices only NUL has a counterpart here.
      std::string device = full.substr(4);
      for (char& c : device) c = WP::AsciiUpper(c);
      if (device != "NUL") {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
      }
      resolved.posix = "/dev/null";
      resolved.parentExists = true;
      resolved.trailingSeparator = false;
      resolved.isRoot = false;
      resolved.isDevice = true;
      resolved.drive = 0;
      resolved.statKnown = false;
      resolved.lastMissing = false;
      return true;
    }
    default:
      // UNC paths: no network names are mapped.
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
  }
  const char letter = WP::AsciiUpper(full[0]);
  std::string& posix = resolved.posix;
  // The POSIX path is made in one string: the drive's folder, then each component converted.
  const bool mapped = DriveFolderInto(letter, posix);
  ComponentBounds bounds(posix.size());
  const bool ascii = WP::IsAscii(full);
  std::vector<RawName> raws;  // components that may be names on disk that are not UTF-8
  for (size_t i = 3; i < full.size();) {
    if (WP::IsSeparator(full[i])) {
      ++i;
      continue;
    }
    const size_t from = i;
    bool refused = false;  // an ASCII name holds a character names cannot hold
    if (ascii) {
      // One pass finds the name's end and checks its characters.
      for (; i < full.size(); ++i) {
        const ByteKind kind = kByteKinds[static_cast<unsigned char>(full[i])];
        if (kind == ByteKind::Separator) break;
        refused |= kind == ByteKind::Refused;
      }
    } else {
      while (i < full.size() && !WP::IsSeparator(full[i])) i += WP::CharLength(full, i);
    }
    if (!mapped) {
      bounds.Add(0, 0);
      continue;
    }
    if (posix.back() != '/') posix += '/';
    const size_t start = posix.size();
    const std::string_view name = std::string_view(full).substr(from, i - from);
    if (ascii ? refused : !AppendName(name, posix)) {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    if (ascii) posix.append(name);
    if (!ascii && IsRawCp932Name(name)) raws.push_back({bounds.Count(), std::string(name)});
    bounds.Add(start, posix.size());
  }
  if (!mapped) {
    // An unmapped drive is an empty root that holds nothing and takes nothing, as Windows
    // has it: its root is not found as a path, a name in it is not
    // found as a file, deeper names as paths.
    SetLastError(bounds.Count() == 1 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return false;
  }
  // Most paths exist as written: one lstat settles them. Otherwise find the longest part that
  // exists as written (usually all but the last component or two) and go on from there,
  // looking each missing component up in other letter case.
  resolved.statKnown = false;
  resolved.lastMissing = false;
  bool parentExists = true;
  if (bounds.Count() > 0) {
    if (lstat(posix.c_str(), &resolved.st) == 0) {
      resolved.statKnown = resolved.asWritten = true;
    } else if (!raws.empty() && errno == ENOENT && SubstituteRawNames(posix, bounds, raws) &&
               lstat(posix.c_str(), &resolved.st) == 0) {
      resolved.statKnown = resolved.asWritten = true;
    } else {
      WalkMissing(posix, bounds, errno, parentExists, resolved);
    }
  }
  resolved.parentExists = parentExists;
  resolved.trailingSeparator = bounds.Count() > 0 && WP::IsSeparator(full.back());
  resolved.isRoot = bounds.Count() == 0;
  resolved.drive = letter;
  return true;
}

}  // namespace

bool ToPosixPath(const char* windowsPath, std::string& posixPath) {
  ResolvedPath resolved;
  if (!ResolvePath(windowsPath, resolved)) return false;
  posixPath = std::move(resolved.posix);
  return true;
}

}  // namespace Platform::Posix
