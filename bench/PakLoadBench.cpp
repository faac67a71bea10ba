// Loading archive members through CFile against zlib's one-shot uncompress of the same blobs
// already in memory (the floor: a load cannot inflate faster than zlib). Compare
// bytes_per_second of ArchiveLoad/* with RawUncompress/* of the same shape.
//   Big:  one member of 30 MB of text-like data.
//   Many: 2,000 members of 4-64 KB each, loaded one after the other.
// SystemCallFloor/Many is what any load of those members must do at the least, straight on POSIX:
// the two lookups that fail (the plain file, the nearer archive), then open the archive, take its
// size, read the blob, close, and the same uncompress. It bounds from above what ArchiveLoad can
// reach relative to RawUncompress on this machine.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Base/File/CFile.h"
#include "Base/File/CPakIndex.h"
#include "Base/File/CPakWriter.h"
#include "Base/File/RawBlock.h"
#include "Platform/Win32.h"

namespace {

using Marrowstone::Base::File::CFile;
using Marrowstone::Base::File::CPakIndex;
using Marrowstone::Base::File::AllocRawBlock;
using Marrowstone::Base::File::CPakWriter;
using Marrowstone::Base::File::FreeRawBlock;

// Text-like bytes: words of a small vocabulary, spaces and line breaks (compresses about 3:1).
std::string TextLike(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "the", "voice", "data", "archive", "member", "setup", "game", "edition", "folder", "install",
      "record", "window", "thread", "message", "\x83\x51\x81\x5b\x83\x80", "\x89\xb9\x90\xba",
      "configuration", "of", "and", "to", "a", "is", "in", "that", "with", "for", "resolution"};
  std::string text;
  text.reserve(size + 16);
  uint32_t x = seed;
  while (text.size() < size) {
    x = x * 1664525u + 1013904223u;
    text += kWords[(x >> 16) % (sizeof kWords / sizeof kWords[0])];
    text += ((x >> 8) & 15) == 0 ? '\n' : ' ';
    if (((x >> 4) & 63) == 0) text += std::to_string(x % 100000);
  }
  text.resize(size);
  return text;
}

struct Corpus {
  ~Corpus() {
    DeleteFileA((folder + "\\data.pak").c_str());
    RemoveDirectoryA(folder.c_str());
  }
  std::string folder;               // Windows path of the temporary folder
  std::vector<std::string> paths;   // member paths to load
  std::vector<std::string> streams; // unscrambled zlib streams of the same members
  std::vector<uint32_t> sizes;      // their uncompressed sizes
  std::vector<CPakIndex::Blob> blobs;  // where their blobs lie in the archive
  uint64_t totalSize = 0;
};

// The POSIX path of a path on Z:, the drive of the POSIX root.
std::string PosixOf(const std::string& windowsPath) {
  if (windowsPath.compare(0, 3, "Z:\\") != 0) std::abort();
  std::string posix = windowsPath.substr(2);
  for (char& c : posix) c = c == '\\' ? '/' : c;
  return posix;
}

std::string MakeFolder(const char* name) {
  char buffer[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, buffer);
  std::string folder = std::string(buffer) + "\\mspakbench-" + std::to_string(GetCurrentProcessId()) + name;
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// The zlib stream of a blob: unscrambled, without the size trailer.
std::string StreamOf(std::string blob) {
  unsigned k = ((static_cast<uint32_t>(blob.size()) >> 3) + 0x22) & 0xFF;
  for (size_t i = 0; i < blob.size() && i < 32; ++i) {
    blob[i] = static_cast<char>(static_cast<unsigned char>(blob[i]) ^ k);
    k = (k << 3) & 0xFF;
  }
  blob.resize(blob.size() - 4);
  return blob;
}

Corpus Build(const char* name, const std::vector<std::pair<std::string, std::string>>& files) {
  Corpus corpus;
  corpus.folder = MakeFolder(name);
  std::string archive;
  if (!CPakWriter::BuildArchive(files, 6, archive) || !WriteBytes(corpus.folder + "\\data.pak", archive)) {
    std::abort();
  }
  const auto index = CPakIndex::Make(reinterpret_cast<const unsigned char*>(archive.data()) + 14,
                                     static_cast<uint32_t>(archive.size() - 14));
  for (const auto& file : files) {
    CPakIndex::Blob where;
    if (!index->Find(file.first, file.first, where)) std::abort();
    corpus.blobs.push_back(where);
    std::string blob;
    CPakWriter::MakeBlob(file.second.data(), file.second.size(), 6, blob);
    corpus.paths.push_back(corpus.folder + "\\data\\" + file.first);
    corpus.streams.push_back(StreamOf(blob));
    corpus.sizes.push_back(static_cast<uint32_t>(file.second.size()));
    corpus.totalSize += file.second.size();
  }
  return corpus;
}

const Corpus& Big() {
  static const Corpus corpus = Build("-big", {{"text.txt", TextLike(30u << 20, 1)}});
  return corpus;
}

const Corpus& Many() {
  static const Corpus corpus = [] {
    std::vector<std::pair<std::string, std::string>> files;
    uint32_t x = 7;
    for (int i = 0; i < 2000; ++i) {
      x = x * 1664525u + 1013904223u;
      const size_t size = (4u << 10) + (x >> 8) % (60u << 10);
      files.emplace_back("dir" + std::to_string(i % 20) + "\\member" + std::to_string(i) + ".txt",
                         TextLike(size, x));
    }
    return Build("-many", files);
  }();
  return corpus;
}

void ArchiveLoad(benchmark::State& state, const Corpus& (*which)()) {
  const Corpus& corpus = which();
  for (auto _ : state) {
    for (const auto& path : corpus.paths) {
      CFile file;
      if (file.Load(path.c_str()) != 1) {
        state.SkipWithError("member not loaded");
        return;
      }
      benchmark::DoNotOptimize(file.GetSize());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.totalSize));
}

void RawUncompress(benchmark::State& state, const Corpus& (*which)()) {
  const Corpus& corpus = which();
  for (auto _ : state) {
    for (size_t i = 0; i < corpus.streams.size(); ++i) {
      // Like a load: a fresh buffer of the stated size + 1 for every member, from the same
      // allocator as a load's output.
      auto* out = static_cast<Bytef*>(AllocRawBlock(corpus.sizes[i] + 1));
      uLongf length = corpus.sizes[i];
      const auto& stream = corpus.streams[i];
      if (uncompress(out, &length, reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size())) != Z_OK) {
        state.SkipWithError("uncompress failed");
      }
      benchmark::DoNotOptimize(out);
      FreeRawBlock(out);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.totalSize));
}

void SystemCallFloor(benchmark::State& state, const Corpus& (*which)()) {
  const Corpus& corpus = which();
  const std::string archive = PosixOf(corpus.folder + "\\data.pak");
  std::vector<std::string> plain, nearer;
  for (const auto& path : corpus.paths) {
    plain.push_back(PosixOf(path));
    nearer.push_back(plain.back().substr(0, plain.back().rfind('/')) + ".pak");
  }
  for (auto _ : state) {
    for (size_t i = 0; i < corpus.paths.size(); ++i) {
      struct stat st;
      if (lstat(plain[i].c_str(), &st) == 0 || lstat(nearer[i].c_str(), &st) == 0) std::abort();
      const int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || fstat(fd, &st) != 0) std::abort();
      const CPakIndex::Blob& where = corpus.blobs[i];
      auto* blob = static_cast<Bytef*>(AllocRawBlock(where.size + 8));
      if (pread(fd, blob, where.size, where.offset) != static_cast<ssize_t>(where.size)) std::abort();
      close(fd);
      unsigned k = ((where.size >> 3) + 0x22) & 0xFF;
      for (uint32_t j = 0; j < where.size && j < 32; ++j) {
        blob[j] = static_cast<Bytef>(blob[j] ^ k);
        k = (k << 3) & 0xFF;
      }
      auto* out = static_cast<Bytef*>(AllocRawBlock(corpus.sizes[i] + 1));
      uLongf length = corpus.sizes[i];
      if (uncompress(out, &length, blob, where.size - 4) != Z_OK) state.SkipWithError("uncompress failed");
      benchmark::DoNotOptimize(out);
      FreeRawBlock(blob);
      FreeRawBlock(out);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.totalSize));
}

BENCHMARK_CAPTURE(ArchiveLoad, Big, &Big)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RawUncompress, Big, &Big)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ArchiveLoad, Many, &Many)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RawUncompress, Many, &Many)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SystemCallFloor, Many, &Many)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
