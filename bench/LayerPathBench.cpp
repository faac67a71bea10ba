// Per-call cost of the file lookups an archive member load makes through the layer:
//   OpenExisting          CreateFileA (plain read open) + CloseHandle of an existing file
//   OpenMissingFile       CreateFileA of a missing file in an existing folder
//   OpenInMissingFolder   CreateFileA of a file two levels below a missing folder
//   OpenMissingOnDriveC   OpenMissingFile on a drive mapped to a folder
//   FindExisting          FindFirstFileA + FindClose of an existing plain name
//   FindMissing           FindFirstFileA of a missing plain name
//   MemberLookup          the whole sequence of one member load: two failing opens, the open of
//                         the archive, its size, a seek and one read of 4 KB, the close
//   FloorOpen, FloorMissing  the raw system calls alone: open+fstat+close, one failing lstat
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Platform/Win32.h"

namespace {

constexpr DWORD kReadFlags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL;

// The files live under the POSIX temporary folder and are named through drive Z:, which maps
// to the POSIX root.
struct Corpus {
  Corpus() {
    const char* tmp = std::getenv("TMPDIR");
    posixFolder = std::string(tmp && *tmp ? tmp : "/tmp") + "/mslayerbench-XXXXXX";
    if (!mkdtemp(&posixFolder[0])) std::abort();
    posixExisting = posixFolder + "/data.pak";
    posixMissing = posixFolder + "/missing.txt";
    const int fd = open(posixExisting.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string bytes(64 << 10, 'x');
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    folder = "Z:" + posixFolder;
    for (char& c : folder) {
      if (c == '/') c = '\\';
    }
    existing = folder + "\\data.pak";
    missingFile = folder + "\\missing.txt";
    inMissingFolder = folder + "\\data\\dir3\\member3.txt";
    missingPak = folder + "\\data\\dir3.pak";
    // Drive C: maps to the same folder, through the layer's folder of drive links.
    drives = posixFolder + "-drives";
    if (mkdir(drives.c_str(), 0777) != 0 || symlink(posixFolder.c_str(), (drives + "/c:").c_str()) != 0) std::abort();
    setenv("MS_WIN32_DRIVES", drives.c_str(), 1);
    // A game's data folder is old: wait until the new folder's times are old enough for the
    // layer to keep its listing, as it would for an installed game.
    const struct timespec settle = {2, 200000000};
    nanosleep(&settle, nullptr);
  }
  ~Corpus() {
    unlink((drives + "/c:").c_str());
    rmdir(drives.c_str());
    unlink(posixExisting.c_str());
    rmdir(posixFolder.c_str());
  }
  std::string posixFolder, posixExisting, posixMissing, drives;
  std::string onDriveC = "C:\\missing.txt";
  std::string folder, existing, missingFile, inMissingFolder, missingPak;
};

const Corpus& Files() {
  static const Corpus corpus;
  return corpus;
}

HANDLE OpenForRead(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, kReadFlags, nullptr);
}

void OpenExisting(benchmark::State& state) {
  const Corpus& corpus = Files();
  for (auto _ : state) {
    HANDLE file = OpenForRead(corpus.existing);
    if (file == INVALID_HANDLE_VALUE) {
      state.SkipWithError("open failed");
      return;
    }
    CloseHandle(file);
  }
}

void OpenMissing(benchmark::State& state, const std::string Corpus::*path, DWORD expected) {
  const Corpus& corpus = Files();
  for (auto _ : state) {
    if (OpenForRead(corpus.*path) != INVALID_HANDLE_VALUE || GetLastError() != expected) {
      state.SkipWithError("unexpected result");
      return;
    }
  }
}

void Find(benchmark::State& state, const std::string Corpus::*path, bool exists) {
  const Corpus& corpus = Files();
  WIN32_FIND_DATAA data;
  for (auto _ : state) {
    HANDLE search = FindFirstFileA((corpus.*path).c_str(), &data);
    if ((search != INVALID_HANDLE_VALUE) != exists) {
      state.SkipWithError("unexpected result");
      return;
    }
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
  }
}

void MemberLookup(benchmark::State& state) {
  const Corpus& corpus = Files();
  char buffer[4096];
  for (auto _ : state) {
    if (OpenForRead(corpus.inMissingFolder) != INVALID_HANDLE_VALUE ||
        OpenForRead(corpus.missingPak) != INVALID_HANDLE_VALUE) {
      state.SkipWithError("unexpected open");
      return;
    }
    HANDLE file = OpenForRead(corpus.existing);
    if (file == INVALID_HANDLE_VALUE) {
      state.SkipWithError("open failed");
      return;
    }
    benchmark::DoNotOptimize(GetFileSize(file, nullptr));
    SetFilePointer(file, 1024, nullptr, FILE_BEGIN);
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    benchmark::DoNotOptimize(read);
    CloseHandle(file);
  }
}

// The floors: the system calls alone.
void FloorOpen(benchmark::State& state) {
  const Corpus& corpus = Files();
  for (auto _ : state) {
    const int fd = open(corpus.posixExisting.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    fstat(fd, &st);
    close(fd);
  }
}

void FloorMissing(benchmark::State& state) {
  const Corpus& corpus = Files();
  struct stat st;
  for (auto _ : state) benchmark::DoNotOptimize(lstat(corpus.posixMissing.c_str(), &st));
}

BENCHMARK(FloorOpen);
BENCHMARK(FloorMissing);
BENCHMARK(OpenExisting);
BENCHMARK_CAPTURE(OpenMissing, OpenMissingFile, &Corpus::missingFile, ERROR_FILE_NOT_FOUND);
BENCHMARK_CAPTURE(OpenMissing, OpenInMissingFolder, &Corpus::inMissingFolder, ERROR_PATH_NOT_FOUND);
BENCHMARK_CAPTURE(OpenMissing, OpenMissingOnDriveC, &Corpus::onDriveC, ERROR_FILE_NOT_FOUND);
BENCHMARK_CAPTURE(Find, FindExisting, &Corpus::existing, true);
BENCHMARK_CAPTURE(Find, FindMissing, &Corpus::missingFile, false);
BENCHMARK(MemberLookup);

}  // namespace

BENCHMARK_MAIN();
