#include "Platform/Posix/FolderNames.h"

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Platform/NeverDestroyed.h"

namespace Platform::Posix {

namespace {

// A walk over an add-on's or a game's folders searches in some hundreds of them, each listed
// just before; past these bounds the least recently used listings go.
constexpr size_t kKeptFolders = 1024;
constexpr size_t kMaxKeptNamesInAll = 262144;
// Larger folders are read at every lookup rather than held in memory.
constexpr size_t kMaxKeptNames = 65536;
// How old a folder's times must be before its listing is kept (see the header).
constexpr int64_t kSettleNanoseconds = 2'000'000'000;

// UTF-8 keeps ASCII bytes as they are and uses only bytes >= 0x80 for everything else, so a
// byte-wise ASCII fold of UTF-8 folds exactly the ASCII letters.
std::string Fold(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

using Names = std::vector<std::pair<std::string, std::string>>;  // (folded, name), sorted

struct Listing {
  std::string folder;
  dev_t device;
  ino_t inode;
  struct timespec modified;
  struct timespec changed;
  Names names;
};

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Describes(const Listing& listing, std::string_view folder, const struct stat& st) {
  return listing.device == st.st_dev && listing.inode == st.st_ino && SameTime(listing.modified, st.st_mtim) &&
         SameTime(listing.changed, st.st_ctim) && listing.folder == folder;
}

int64_t Nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

std::atomic<int64_t> g_SettleClockOffset{0};

// Whether the folder's times lie far enough in the past for a later change to show in them.
bool Settled(const struct stat& st) {
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  const int64_t latest = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
  const int64_t offset = g_SettleClockOffset.load(std::memory_order_relaxed);
  return Nanoseconds(now) + offset - latest >= kSettleNanoseconds;
}

struct KeptListing {
  std::shared_ptr<const Listing> listing;
  uint64_t lastUse;
};

struct KeptListings {
  std::mutex lock;
  std::unordered_map<std::string, KeptListing> byFolder;
  uint64_t uses = 0;
  size_t names = 0;  // in all kept listings
  std::string key;   // a lookup's key, reused under the lock
};

KeptListings& Kept() {
  return Marrowstone::NeverDestroyed<KeptListings>();  // used from static destructors
}

void DropLocked(KeptListings& kept, std::unordered_map<std::string, KeptListing>::iterator which) {
  kept.names -= which->second.listing->names.size();
  kept.byFolder.erase(which);
}

std::atomic<unsigned long> g_Reads{0};

// Reads the folder's names; `complete` is false when reading stopped at an error.
bool ReadNames(const std::string& folder, Names& names, bool& complete) {
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (!dir) return false;
  g_Reads.fetch_add(1, std::memory_order_relaxed);
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(Fold(name), std::string(name));
  }
  complete = errno == 0;
  closedir(dir);
  std::sort(names.begin(), names.end());
  return true;
}

std::shared_ptr<const Listing> FindKept(std::string_view folder, const struct stat& st) {
  KeptListings& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.lock);
  kept.key.assign(folder);
  const auto found = kept.byFolder.find(kept.key);
  if (found == kept.byFolder.end()) return nullptr;
  if (!Describes(*found->second.listing, folder, st)) {
    DropLocked(kept, found);
    return nullptr;
  }
  found->second.lastUse = ++kept.uses;
  return found->second.listing;
}

void Keep(std::shared_ptr<const Listing> listing) {
  KeptListings& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.lock);
  const auto same = kept.byFolder.find(listing->folder);
  if (same != kept.byFolder.end()) DropLocked(kept, same);
  while (!kept.byFolder.empty() &&
         (kept.byFolder.size() >= kKeptFolders || kept.names + listing->names.size() > kMaxKeptNamesInAll)) {
    auto oldest = kept.byFolder.begin();
    for (auto it = kept.byFolder.begin(); it != kept.byFolder.end(); ++it) {
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    DropLocked(kept, oldest);
  }
  kept.names += listing->names.size();
  std::string folder = listing->folder;
  kept.byFolder[std::move(folder)] = {std::move(listing), ++kept.uses};
}

char FoldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares a folded name with the fold of `name` (without making it), as std::string orders.
int CompareFolded(std::string_view folded, std::string_view name) {
  const size_t n = std::min(folded.size(), name.size());
  for (size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(folded[i]);
    const auto b = static_cast<unsigned char>(FoldByte(name[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return folded.size() == name.size() ? 0 : (folded.size() < name.size() ? -1 : 1);
}

// The entries of a listing whose folded name is the fold of `name`.
std::pair<Names::const_iterator, Names::const_iterator> SpellingsIn(const Listing& listing, std::string_view name) {
  const auto first = std::lower_bound(listing.names.begin(), listing.names.end(), name,
                                      [](const auto& entry, std::string_view key) {
                                        return CompareFolded(entry.first, key) < 0;
                                      });
  auto last = first;
  while (last != listing.names.end() && CompareFolded(last->first, name) == 0) ++last;
  return {first, last};
}

// An empty listing of the folder as it was when stat'ed.
std::shared_ptr<Listing> NewListing(std::string_view folder, const struct stat& folderStat) {
  auto listing = std::make_shared<Listing>();
  listing->folder.assign(folder);
  listing->device = folderStat.st_dev;
  listing->inode = folderStat.st_ino;
  listing->modified = folderStat.st_mtim;
  listing->changed = folderStat.st_ctim;
  return listing;
}

// The kept listing of the folder, or a fresh one (kept when it may be); null when the folder
// cannot be read.
std::shared_ptr<const Listing> ListingOf(std::string_view folder, const struct stat& folderStat) {
  std::shared_ptr<const Listing> listing = FindKept(folder, folderStat);
  if (listing) return listing;
  std::shared_ptr<Listing> read = NewListing(folder, folderStat);
  bool complete = false;
  if (!ReadNames(read->folder, read->names, complete)) return nullptr;
  // The times were taken before the read: a change during it leaves the kept listing unused.
  if (complete && read->names.size() <= kMaxKeptNames && Settled(folderStat)) Keep(read);
  return read;
}

}  // namespace

bool FolderSpellings(std::string_view folder, const struct stat& folderStat, std::string_view name,
                     std::vector<std::string>& spellings) {
  spellings.clear();
  const std::shared_ptr<const Listing> listing = ListingOf(folder, folderStat);
  if (!listing) return false;
  const auto range = SpellingsIn(*listing, name);
  for (auto it = range.first; it != range.second; ++it) spellings.push_back(it->second);
  return true;
}

bool FolderSpelling(std::string_view folder, const struct stat& folderStat, std::string_view name,
                    char* spelling) {
  const std::shared_ptr<const Listing> listing = ListingOf(folder, folderStat);
  if (!listing) return false;
  const auto range = SpellingsIn(*listing, name);
  if (range.first == range.second) return false;
  std::copy(range.first->second.begin(), range.first->second.end(), spelling);
  return true;
}

void KeepFolderNames(std::string_view folder, const struct stat& folderStat, std::vector<std::string>& names) {
  if (names.size() > kMaxKeptNames || !Settled(folderStat)) return;
  std::shared_ptr<Listing> listing = NewListing(folder, folderStat);
  listing->names.reserve(names.size());
  for (std::string& name : names) {
    std::string folded = Fold(name);
    listing->names.emplace_back(std::move(folded), std::move(name));
  }
  std::sort(listing->names.begin(), listing->names.end());
  Keep(std::move(listing));
}

size_t KeptFolderLacking(std::string_view path, size_t limit) {
  KeptListings& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.lock);
  size_t longest = 0;
  // Every leading part that ends where a component ends: before a separator, or with one ("/").
  const size_t last = std::min(limit, path.empty() ? 0 : path.size() - 1);
  for (size_t length = 1; length <= last; ++length) {
    const bool endsWithSeparator = path[length - 1] == '/';
    if (!endsWithSeparator && path[length] != '/') continue;
    kept.key.assign(path.substr(0, length));
    const auto found = kept.byFolder.find(kept.key);
    if (found == kept.byFolder.end()) continue;
    const size_t start = endsWithSeparator ? length : length + 1;
    const size_t end = std::min(path.find('/', start), path.size());
    if (end == start) continue;
    const auto range = SpellingsIn(*found->second.listing, path.substr(start, end - start));
    if (range.first == range.second) longest = length;
  }
  return longest;
}

bool KeptListingLacks(std::string_view folder, const struct stat& folderStat, std::string_view name) {
  const std::shared_ptr<const Listing> listing = FindKept(folder, folderStat);
  if (!listing) return false;
  const auto range = SpellingsIn(*listing, name);
  return range.first == range.second;
}

bool TimesSettled(const struct stat& st) { return Settled(st); }

unsigned long FolderReads() { return g_Reads.load(std::memory_order_relaxed); }

void SetSettleClockOffsetForTesting(int64_t nanoseconds) {
  g_SettleClockOffset.store(nanoseconds, std::memory_order_relaxed);
}

}  // namespace Platform::Posix
