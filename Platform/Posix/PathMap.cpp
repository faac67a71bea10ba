#include "Platform/Posix/PathMap.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Posix/Cp932.h"
#include "Platform/Posix/FolderNames.h"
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
  static CurrentState* state = new CurrentState;  // never destroyed: used from static destructors
  return *state;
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

bool IsFolder(const std::string& posix) {
  struct stat st;
  return stat(posix.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The stat (following links) of an existing path whose lstat is `st`, when it is a folder.
bool FolderStat(const std::string& posix, const struct stat& st, struct stat& folder) {
  if (S_ISDIR(st.st_mode)) {
    folder = st;
    return true;
  }
  return S_ISLNK(st.st_mode) && stat(posix.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
}

// The POSIX path of `names` below `root` when they do not all exist as written (the lstat of
// the whole path failed with `failure`): the longest part that exists as written is kept, each
// later component is taken in the letter case found on disk, and from the first one that is
// missing on the components keep the given spelling. Fills in parentExists and what is known
// of the last component.
std::string WalkMissing(const std::string& root, const std::vector<std::string>& names, int failure,
                        bool& parentExists, ResolvedPath& resolved) {
  const size_t count = names.size();
  // The path of root and the first j names is the first ends[j] bytes of `whole`.
  std::string whole = root;
  std::vector<size_t> ends(count + 1);
  ends[0] = whole.size();
  for (size_t j = 0; j < count; ++j) {
    whole = JoinPosix(whole, names[j]);
    ends[j + 1] = whole.size();
  }

  // The first `good` names exist as written (0: only the drive's root); one more failed with
  // `failure`.
  size_t good = count - 1;
  std::string current;
  struct stat st;
  for (; good > 0; --good) {
    current.assign(whole, 0, ends[good]);
    if (lstat(current.c_str(), &st) == 0) break;
    failure = errno;
  }
  if (good == 0) current = root;
  struct stat folder;
  bool isFolder;
  if (good == 0) {
    isFolder = stat(root.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
  } else {
    isFolder = FolderStat(current, st, folder);
  }
  // A component before the last that is no folder: nothing below it exists.
  bool missing = good > 0 && !isFolder;
  if (missing) parentExists = false;

  std::vector<std::string> spellings;
  for (size_t i = good; i < count; ++i) {
    const bool last = i + 1 == count;
    std::string next = JoinPosix(current, names[i]);
    if (!missing) {
      bool present = false;
      int error = failure;
      if (i > good) {
        present = lstat(next.c_str(), &st) == 0;
        error = errno;
      }
      bool otherCase = false;
      if (!present) {
        if (error == ENOENT && isFolder && FolderSpellings(current, folder, names[i], spellings) &&
            !spellings.empty()) {
          next = JoinPosix(current, spellings.front());
          otherCase = true;
        } else {
          missing = true;
          resolved.lastMissing = last && error == ENOENT;
        }
      }
      if (!last && !missing) {
        if (otherCase) {
          isFolder = stat(next.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
        } else {
          isFolder = FolderStat(next, st, folder);
        }
        if (!isFolder) missing = true;
      }
      if (last && present) {
        resolved.st = st;
        resolved.statKnown = true;
      }
    }
    if (!last && missing) parentExists = false;
    current = std::move(next);
  }
  return current;
}

}  // namespace

std::string DriveFolder(char letter) {
  letter = WP::AsciiUpper(letter);
  if (letter < 'A' || letter > 'Z') return {};
  if (letter == 'Z') return "/";
  const char* folder = DrivesFolder();
  if (!folder) return {};
  for (const char spelling : {static_cast<char>(letter - 'A' + 'a'), letter}) {
    const std::string link = JoinPosix(folder, std::string(1, spelling) + ":");
    struct stat st;
    if (lstat(link.c_str(), &st) != 0) continue;
    const std::string real = RealPath(link);
    if (!real.empty() && IsFolder(real)) return real;
  }
  return {};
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

std::string ToWindowsPath(const std::string& posixPath) {
  if (posixPath.empty() || posixPath[0] != '/') return {};
  char letter = 'Z';
  size_t prefix = 0;
  if (DrivesFolder()) {
    for (char candidate = 'A'; candidate < 'Z'; ++candidate) {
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
    if (!Utf8ToCp932(std::string_view(posixPath).substr(i, end - i), out)) return {};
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
    default: return WP::FullPath(text, SnapshotFolders(), full);
  }
}

std::string CurrentFolder() { return SnapshotFolders().current; }

bool SetCurrentFolder(const std::string& full, const std::string& posix) {
  if (chdir(posix.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  std::string folder = full;
  while (folder.size() > WP::RootLength(folder) && WP::IsSeparator(folder.back())) folder.pop_back();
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
  std::string full;
  if (const DWORD error = FullPathOf(windowsPath, full)) {
    SetLastError(error);
    return false;
  }
  resolved.isDevice = false;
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
      resolved.full = std::move(full);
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
  std::string posix = DriveFolder(letter);
  const std::vector<std::string> components = WP::Components(full, 3);
  if (posix.empty()) {
    // An unmapped drive is an empty root that holds nothing and takes nothing, as Windows
    // has it: its root is not found as a path, a name in it is not
    // found as a file, deeper names as paths.
    SetLastError(components.size() == 1 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::vector<std::string> names(components.size());
  for (size_t i = 0; i < components.size(); ++i) {
    if (WP::HasInvalidNameChar(components[i]) || !Cp932ToUtf8(components[i], names[i])) {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
  }
  // Most paths exist as written: one lstat settles them. Otherwise find the longest part that
  // exists as written (usually all but the last component or two) and go on from there,
  // looking each missing component up in other letter case.
  resolved.statKnown = false;
  resolved.lastMissing = false;
  std::string exact = posix;
  for (const std::string& name : names) exact = JoinPosix(exact, name);
  bool parentExists = true;
  if (!names.empty() && lstat(exact.c_str(), &resolved.st) == 0) {
    posix = std::move(exact);
    resolved.statKnown = true;
  } else if (!names.empty()) {
    posix = WalkMissing(posix, names, errno, parentExists, resolved);
  }
  resolved.full = std::move(full);
  resolved.posix = std::move(posix);
  resolved.parentExists = parentExists;
  resolved.trailingSeparator = !components.empty() && WP::IsSeparator(resolved.full.back());
  resolved.isRoot = components.empty();
  resolved.drive = letter;
  return true;
}

bool ToPosixPath(const char* windowsPath, std::string& posixPath) {
  ResolvedPath resolved;
  if (!ResolvePath(windowsPath, resolved)) return false;
  posixPath = std::move(resolved.posix);
  return true;
}

}  // namespace Platform::Posix
