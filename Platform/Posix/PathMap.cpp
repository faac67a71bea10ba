#include "Platform/Posix/PathMap.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "Platform/Posix/Cp932.h"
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
}

WP::CurrentFolders SnapshotFolders() {
  CurrentState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  EnsureReadyLocked(state);
  return state.folders;
}

// A name in `folder` equal to `name` but for the case of ASCII letters; empty when none.
// UTF-8 keeps ASCII bytes as they are and uses only bytes >= 0x80 for everything else, so a
// byte-wise ASCII fold of UTF-8 folds exactly the ASCII letters.
std::string FindIgnoringCase(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (!dir) return {};
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (candidate.size() != name.size()) continue;
    const bool same = std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
      return WP::AsciiUpper(a) == WP::AsciiUpper(b);
    });
    // Several spellings can exist on a case-sensitive file system: take the least, so the
    // choice does not depend on the order of the folder.
    if (same && (best.empty() || candidate < best)) best = candidate;
  }
  closedir(dir);
  return best;
}

bool IsFolder(const std::string& posix) {
  struct stat st;
  return stat(posix.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
  return WP::FullPath(WP::DropLoneLeadByte(path ? path : ""), SnapshotFolders(), full);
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
    // An unmapped drive is an empty root that holds nothing and takes nothing, as the
    // reference implementation has it: its root is not found as a path, a name in it is not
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
  // Most paths exist as written: one lstat settles them. Otherwise walk component by
  // component, looking each missing one up in other letter case.
  std::string exact = posix;
  for (const std::string& name : names) exact = JoinPosix(exact, name);
  struct stat st;
  bool parentExists = true;
  if (!names.empty() && lstat(exact.c_str(), &st) == 0) {
    posix = std::move(exact);
  } else {
    bool missing = false;
    for (size_t i = 0; i < names.size(); ++i) {
      const bool last = i + 1 == names.size();
      std::string next = JoinPosix(posix, names[i]);
      if (!missing) {
        if (lstat(next.c_str(), &st) != 0) {
          const std::string found = (errno == ENOENT) ? FindIgnoringCase(posix, names[i]) : std::string();
          if (!found.empty()) {
            next = JoinPosix(posix, found);
          } else {
            missing = true;
          }
        }
        if (!last && (missing || !IsFolder(next))) missing = true;
      }
      if (!last && missing) parentExists = false;
      posix = std::move(next);
    }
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
