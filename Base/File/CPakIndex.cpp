#include "Base/File/CPakIndex.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "Base/File/CPakDirectory.h"
#include "Base/File/CNormalFile.h"
#include "Base/File/RawBlock.h"
#include "Base/Thread/CCriticalLock.h"
#include "Base/Thread/CCriticalSection.h"
#include "Platform/Bytes.h"
#include "Platform/NeverDestroyed.h"
#include "Platform/Win32.h"

namespace Marrowstone::Base::File {

namespace {

using Marrowstone::Bytes::IsLeadByte;

// ASCII letters lowered; a lead byte and its trail byte left as they are.
std::string Fold(const char* name, size_t length) {
  std::string folded(name, length);
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(folded[i]);
    if (IsLeadByte(c) && i + 1 < length) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      folded[i] = static_cast<char>(c + ('a' - 'A'));
    }
  }
  return folded;
}

// The directory as one raw block.
class RawDirectory {
 public:
  explicit RawDirectory(uint32_t size) : m_Bytes(static_cast<unsigned char*>(AllocRawBlock(size))) {}
  ~RawDirectory() { FreeRawBlock(m_Bytes); }
  RawDirectory(const RawDirectory&) = delete;
  RawDirectory& operator=(const RawDirectory&) = delete;
  unsigned char* Get() const { return m_Bytes; }

 private:
  unsigned char* m_Bytes;
};

struct Cached {
  std::string path;
  std::string directory;  // the bytes the index was made from
  std::shared_ptr<const CPakIndex> index;
  bool stamped = false;    // `stamp` was taken just before `directory` was last compared
  FileStamp stamp;
  uint64_t comparedAt = 0;  // system time just before `stamp` was taken
};

std::atomic<unsigned long> g_DirectoryReads{0};
std::atomic<uint64_t> g_SettlingTime{20000000};  // 2 s

uint64_t SystemTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime;
}

// Whether an archive whose stamp is `stamp` is still the one compared at `cached`.
bool Unchanged(const Cached& cached, const FileStamp& stamp) {
  return cached.stamped && cached.stamp == stamp && stamp.change < cached.comparedAt &&
         cached.comparedAt - stamp.change >= g_SettlingTime.load(std::memory_order_relaxed);
}

// A few archives are in use at a time (the game's data archives); the most recent come first.
constexpr size_t kCachedArchives = 8;

}  // namespace

std::shared_ptr<const CPakIndex> CPakIndex::Make(const unsigned char* directory, uint32_t size) {
  auto index = std::make_shared<CPakIndex>();
  uint32_t position = 0;
  for (uint32_t order = 0;; ++order) {
    CPakDirectory::Entry entry;
    const auto status = CPakDirectory::Next(directory, size, position, entry);
    // The end, or damage that hides whatever follows.
    if (status == CPakDirectory::Status::End || status == CPakDirectory::Status::Damaged) break;
    if (status != CPakDirectory::Status::Entry) continue;
    index->m_Entries.emplace(Fold(entry.name, entry.nameLength), Entry{order, {entry.offset, entry.size}});
  }
  return index;
}

unsigned long CPakIndex::DirectoryReads() { return g_DirectoryReads.load(); }

void CPakIndex::SetSettlingTime(uint64_t ticks) { g_SettlingTime.store(ticks); }

std::shared_ptr<const CPakIndex> CPakIndex::Get(const std::string& path, CNormalFile& archive) {
  // Never destroyed, so that loads during the process's exit still find them.
  static Thread::CCriticalSection& section = Marrowstone::NeverDestroyed<Thread::CCriticalSection>();
  static std::vector<Cached>& cache = Marrowstone::NeverDestroyed<std::vector<Cached>>();

  const uint64_t now = SystemTime();
  FileStamp stamp;
  const bool stamped = archive.GetStamp(stamp);
  if (stamped) {
    Thread::CCriticalLock lock(&section);
    for (size_t i = 0; i < cache.size(); ++i) {
      if (cache[i].path != path) continue;
      if (!Unchanged(cache[i], stamp)) break;
      if (i != 0) std::swap(cache[0], cache[i]);
      return cache[0].index;
    }
  }

  g_DirectoryReads.fetch_add(1, std::memory_order_relaxed);
  unsigned char header[CPakDirectory::kHeaderSize];
  uint32_t directorySize = 0;
  if (archive.Read(header, sizeof header, 1) != 1 || !CPakDirectory::IsArchiveHeader(header, directorySize)) {
    return nullptr;
  }
  // A directory larger than the file lies: refuse it before allocating.
  const uint32_t fileSize = archive.GetSize();
  if (directorySize == 0 || fileSize == 0xFFFFFFFFu ||
      uint64_t{directorySize} > uint64_t{fileSize} - sizeof header) {
    return nullptr;
  }
  RawDirectory directory(directorySize);
  if (directory.Get() == nullptr || archive.Read(directory.Get(), directorySize, 1) != 1) return nullptr;

  const auto sameBytes = [&](const Cached& cached) {
    return cached.directory.size() == directorySize &&
           std::memcmp(cached.directory.data(), directory.Get(), directorySize) == 0;
  };
  {
    Thread::CCriticalLock lock(&section);
    for (size_t i = 0; i < cache.size(); ++i) {
      if (cache[i].path != path) continue;
      if (sameBytes(cache[i])) {
        if (i != 0) std::swap(cache[0], cache[i]);
        cache[0].stamped = stamped;
        cache[0].stamp = stamp;
        cache[0].comparedAt = now;
        return cache[0].index;
      }
      cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  // Walked outside the lock: other threads may load from other archives meanwhile.
  std::shared_ptr<const CPakIndex> index = Make(directory.Get(), directorySize);
  Thread::CCriticalLock lock(&section);
  // Another thread may have added this archive meanwhile: one entry per path.
  for (size_t i = 0; i < cache.size(); ++i) {
    if (cache[i].path == path) {
      cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  Cached entry;
  entry.path = path;
  entry.directory.assign(reinterpret_cast<const char*>(directory.Get()), directorySize);
  entry.index = index;
  entry.stamped = stamped;
  entry.stamp = stamp;
  entry.comparedAt = now;
  cache.insert(cache.begin(), std::move(entry));
  if (cache.size() > kCachedArchives) cache.pop_back();
  return index;
}

bool CPakIndex::Find(const std::string& folded, const std::string& foldedSlash, Blob& blob) const {
  const auto first = m_Entries.find(folded);
  const auto second = foldedSlash == folded ? m_Entries.end() : m_Entries.find(foldedSlash);
  if (first == m_Entries.end() && second == m_Entries.end()) return false;
  if (second == m_Entries.end() || (first != m_Entries.end() && first->second.order < second->second.order)) {
    blob = first->second.blob;
  } else {
    blob = second->second.blob;
  }
  return true;
}

}  // namespace Marrowstone::Base::File
