// FindFirstFileA / FindNextFileA / FindClose. A search handle is not a kernel object: it lives
// in a table of its own, and its values never equal a kernel-object handle (those are multiples
// of 4, these are 2 more than one), so CloseHandle refuses it and FindClose refuses a kernel
// handle.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/NeverDestroyed.h"
#include "Platform/Posix/Cp932.h"
#include "Platform/Posix/FileAttributes.h"
#include "Platform/Posix/FolderNames.h"
#include "Platform/Posix/PathMap.h"
#include "Platform/Posix/ThreadScratch.h"
#include "Platform/Posix/Win32FileSystem.h"
#include "Platform/Posix/WindowsPath.h"

using namespace Platform::Posix;
namespace WP = Platform::Posix::WindowsPath;

namespace {

struct Entry {
  std::string name;   // code page 932, as reported
  std::string posix;  // UTF-8 name in the folder
};

struct Search {
  ~Search() { Reset(); }
  // Back to an empty search, keeping the storage of its strings and lists for the next one.
  void Reset() {
    if (listing) closedir(listing);
    listing = nullptr;
    folderFd = -1;
    entries.clear();
    next = 0;
  }
  std::string folder;  // POSIX folder
  int folderFd = -1;   // the folder, for stat calls relative to it (-1: stat whole paths)
  DIR* listing = nullptr;  // the folder's read listing, which holds folderFd open
  std::vector<Entry> entries;
  size_t next = 0;
  std::string path;  // a whole entry's path, when the folder is not open
};

// Closed searches are kept for reuse, up to this many; most searches are looked up and closed
// one after another.
constexpr size_t kSpareSearches = 4;

struct SearchTable {
  std::mutex lock;
  std::vector<std::unique_ptr<Search>> slots;
  std::vector<size_t> free;
  std::vector<std::unique_ptr<Search>> spare;  // closed searches, reset
};

SearchTable& Searches() {
  return Marrowstone::NeverDestroyed<SearchTable>();
}

std::unique_ptr<Search> NewSearch() {
  SearchTable& table = Searches();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    if (!table.spare.empty()) {
      std::unique_ptr<Search> search = std::move(table.spare.back());
      table.spare.pop_back();
      return search;
    }
  }
  return std::make_unique<Search>();
}

// Keeps a search that was not handed out, or has been closed, for reuse.
void RetireSearch(std::unique_ptr<Search> search) {
  search->Reset();
  SearchTable& table = Searches();
  std::lock_guard<std::mutex> guard(table.lock);
  if (table.spare.size() < kSpareSearches) table.spare.push_back(std::move(search));
}

HANDLE HandleOfSlot(size_t slot) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>((slot + 1) * 4 + 2)); }

bool SlotOfHandle(HANDLE handle, size_t& slot) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (value < 6 || value % 4 != 2) return false;
  slot = value / 4 - 1;
  return true;
}

FILETIME ToFileTime(const struct timespec& time) {
  // 100-ns intervals since 1601-01-01.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(time.tv_sec) + 11644473600ull) * 10000000ull +
                          static_cast<ULONGLONG>(time.tv_nsec) / 100;
  FILETIME out;
  out.dwLowDateTime = static_cast<DWORD>(ticks);
  out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return out;
}

// Fills `data` for the entry `posixName` of the search's folder, reported as `name`, whose lstat
// is `st` (`at` and `path` name it again, to follow a link).
void FillData(const Search& search, const std::string& name, const std::string& posixName, int at, const char* path,
              struct stat st, LPWIN32_FIND_DATAA data) {
  // A symbolic link reports its target (a dangling one itself), marked as a reparse point.
  const bool link = S_ISLNK(st.st_mode);
  if (link) fstatat(at, path, &st, 0);
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = AttributesOf(search.folder, posixName, st) | (link ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
  data->ftCreationTime = ToFileTime(st.st_mtim);
  data->ftLastAccessTime = ToFileTime(st.st_atim);
  data->ftLastWriteTime = ToFileTime(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    data->nFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(st.st_size) >> 32);
    data->nFileSizeLow = static_cast<DWORD>(st.st_size);
  }
  const size_t length = std::min(name.size(), sizeof data->cFileName - 1);
  std::memcpy(data->cFileName, name.data(), length);
}

// Fills `data` with the next entry that still exists; false when none is left.
bool NextEntry(Search& search, LPWIN32_FIND_DATAA data) {
  while (search.next < search.entries.size()) {
    const Entry& entry = search.entries[search.next++];
    // Relative to the folder when the search has it open, otherwise by the whole path.
    int at = search.folderFd;
    const char* name = entry.posix.c_str();
    if (at < 0) {
      at = AT_FDCWD;
      search.path.assign(search.folder);
      if (search.path.back() != '/') search.path += '/';
      search.path += entry.posix;
      name = search.path.c_str();
    }
    struct stat st;
    if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    FillData(search, entry.name, entry.posix, at, name, st, data);
    return true;
  }
  return false;
}

bool NameOrder(const Entry& a, const Entry& b) {
  const size_t n = std::min(a.name.size(), b.name.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(WP::AsciiUpper(a.name[i]));
    const auto y = static_cast<unsigned char>(WP::AsciiUpper(b.name[i]));
    if (x != y) return x < y;
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
}

// Opens the search's folder, whose stat taken just before is `folderStat`, and lists the names
// that match `mask` into `found`; false with the last error set when the folder cannot be read.
// All the names read are kept for lookups in the folder (`all` is their storage).
bool ListFolder(Search& search, const struct stat& folderStat, const std::string& mask, std::vector<Entry>& found,
                std::vector<std::string>& all) {
  const int fd = open(search.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    SetLastErrorFromErrno(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  // The stream stays open with the search: its descriptor serves the entries' stat calls.
  search.listing = dir;
  search.folderFd = fd;
  // Only a read of the very folder that was stat'ed, whose times are settled, may be kept.
  struct stat opened;
  bool keep = TimesSettled(folderStat) && fstat(fd, &opened) == 0 && opened.st_dev == folderStat.st_dev &&
              opened.st_ino == folderStat.st_ino;
  all.clear();
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) {
      keep = keep && errno == 0;
      break;
    }
    const std::string posixName = entry->d_name;
    if (posixName == "." || posixName == "..") continue;
    if (keep) all.push_back(posixName);
    std::string name;
    if (IsRawCp932Name(posixName)) {
      name = posixName;  // presented by its bytes, which open it again
    } else if (!Utf8ToCp932(posixName, name)) {
      continue;  // not representable: not listed
    }
    // Only '*' and '?' are wildcards; other characters that names cannot hold match nothing.
    if (WP::MatchWildcard(mask, name)) found.push_back({name, posixName});
  }
  if (keep) KeepFolderNames(search.folder, folderStat, all);
  return true;
}

// What a thread's searches reuse from one call to the next, so that a lookup of a plain name
// allocates nothing until it has found something.
struct SearchScratch {
  ResolvedPath folder;
  ResolvedPath whole;
  std::string mask;
  std::string maskUtf8;
  std::vector<std::string> spellings;
  std::vector<std::string> names;
};

HANDLE AddSearch(std::unique_ptr<Search> search) {
  SearchTable& table = Searches();
  std::lock_guard<std::mutex> guard(table.lock);
  size_t slot;
  if (!table.free.empty()) {
    slot = table.free.back();
    table.free.pop_back();
    table.slots[slot] = std::move(search);
  } else {
    slot = table.slots.size();
    table.slots.push_back(std::move(search));
  }
  return HandleOfSlot(slot);
}

}  // namespace

HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !*pattern) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  ThreadScratch<SearchScratch> lease;
  SearchScratch& scratch = *lease;
  ResolvedPath& folder = scratch.folder;
  const std::string& mask = scratch.mask;
  if (!ResolveSearch(pattern, folder, scratch.mask, &scratch.whole)) return INVALID_HANDLE_VALUE;
  if (scratch.whole.lastMissing) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (scratch.whole.asWritten) {
    // A plain name that exists as written is that entry alone, as opening the name would take
    // it; other spellings of it in a case-sensitive folder are reported only when it is missing.
    const std::string& posix = scratch.whole.posix;
    const size_t slash = posix.rfind('/');
    std::unique_ptr<Search> search = NewSearch();
    search->folder.assign(posix, 0, slash == 0 ? 1 : slash);
    search->entries.push_back({mask, posix.substr(slash + 1)});
    search->next = 1;
    FillData(*search, mask, search->entries[0].posix, AT_FDCWD, posix.c_str(), scratch.whole.st, data);
    const HANDLE handle = AddSearch(std::move(search));
    SetLastError(ERROR_SUCCESS);
    return handle;
  }
  // The lookup may already know that the folder is missing, or have its stat.
  struct stat st;
  bool folderFound = folder.parentExists && !folder.lastMissing;
  if (folderFound) {
    if (folder.statKnown && !S_ISLNK(folder.st.st_mode)) {
      st = folder.st;
    } else {
      folderFound = stat(folder.posix.c_str(), &st) == 0;
    }
  }
  if (!folderFound) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  std::unique_ptr<Search> search = NewSearch();
  search->folder.assign(folder.posix);
  std::vector<Entry>& entries = search->entries;
  // A drive's root has no "." and ".." entries; elsewhere they come first, the names after them
  // in order.
  if (!folder.isRoot) {
    for (const char* dots : {".", ".."}) {
      if (WP::MatchWildcard(mask, dots)) entries.push_back({dots, dots});
    }
  }
  const size_t dotEntries = entries.size();
  scratch.maskUtf8.clear();
  if (WP::IsPlainName(mask) && Cp932ToUtf8(mask, scratch.maskUtf8) &&
      FolderSpellings(folder.posix, st, scratch.maskUtf8, scratch.spellings)) {
    // A name without wildcards matches only its own spellings: the folder's kept listing has
    // them, so the folder is not read again. The same filter as below applies to them. Such a
    // name never matches "." or "..", so without a spelling the search has found nothing.
    // A name that is not UTF-8 on disk is found by its bytes.
    struct stat raw;
    if (scratch.spellings.empty() && IsRawCp932Name(mask) &&
        lstat((folder.posix + (folder.posix == "/" ? "" : "/") + mask).c_str(), &raw) == 0) {
      scratch.spellings.push_back(mask);
    }
    if (scratch.spellings.empty()) {
      RetireSearch(std::move(search));
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    for (const std::string& posixName : scratch.spellings) {
      entries.emplace_back();
      Entry& entry = entries.back();
      const bool named = IsRawCp932Name(posixName) ? (entry.name.assign(posixName), true)
                                                   : Utf8ToCp932(posixName, entry.name);
      if (named && WP::MatchWildcard(mask, entry.name)) {
        entry.posix.assign(posixName);
      } else {
        entries.pop_back();
      }
    }
  } else if (!ListFolder(*search, st, mask, entries, scratch.names)) {
    RetireSearch(std::move(search));
    return INVALID_HANDLE_VALUE;
  }
  std::sort(entries.begin() + static_cast<std::ptrdiff_t>(dotEntries), entries.end(), NameOrder);
  if (!NextEntry(*search, data)) {
    RetireSearch(std::move(search));
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE handle = AddSearch(std::move(search));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) {
  SearchTable& table = Searches();
  std::lock_guard<std::mutex> guard(table.lock);
  size_t slot;
  if (!SlotOfHandle(handle, slot) || slot >= table.slots.size() || !table.slots[slot]) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!NextEntry(*table.slots[slot], data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE handle) {
  SearchTable& table = Searches();
  std::unique_ptr<Search> doomed;
  std::lock_guard<std::mutex> guard(table.lock);
  size_t slot;
  if (!SlotOfHandle(handle, slot) || slot >= table.slots.size() || !table.slots[slot]) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  doomed = std::move(table.slots[slot]);
  table.free.push_back(slot);
  doomed->Reset();
  if (table.spare.size() < kSpareSearches) table.spare.push_back(std::move(doomed));
  return TRUE;
}
