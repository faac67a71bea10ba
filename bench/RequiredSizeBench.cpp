// The install-location dialog's add-on size walk over a tree of 20,000 files in 400 folders,
// against `du -sb` of the same tree in the same run:
//   Walk          RequiredBytesOf: the recursive listing, then a fresh search for every path
//   ListOnly      the recursive listing alone
//   SearchesOnly  the per-path searches alone (over the listing made once)
//   DuSb          `du -sb` of the tree, started as a process and read back
//   FloorDu       the system calls of such a walk done directly: each folder read once, each
//                 entry stat'ed relative to its open folder (what du itself does)
//   FloorLayer    the system calls the Win32 layer makes for Walk, done directly: per listed
//                 entry a stat relative to its open folder; per searched path one stat of the
//                 file by its full path (a name that exists as written needs no more). The layer
//                 reads a file's attribute (extended attribute) only when it has not seen the
//                 file unchanged before, so a repeated walk reads none.
// After the benchmarks, the medians of interleaved rounds of Walk, DuSb and the two floors are
// printed with their ratios (goal: Walk <= 1.5 x DuSb), after the time of the process's first
// walk, which reads every file's attribute once.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "setup/RequiredSize.h"

namespace {

constexpr int kFolders = 400;
constexpr int kFilesPerFolder = 50;

struct Tree {
  Tree() {
    const char* tmp = std::getenv("TMPDIR");
    posix = std::string(tmp && *tmp ? tmp : "/tmp") + "/msaddonbench-XXXXXX";
    if (!mkdtemp(&posix[0])) std::abort();
    // 20 groups of 20 folders, two levels deep, as an add-on's data folders are laid out.
    const std::string body(4096, 'v');
    for (int f = 0; f < kFolders; ++f) {
      const std::string group = posix + "/group" + std::to_string(f / 20);
      if (f % 20 == 0 && mkdir(group.c_str(), 0755) != 0) std::abort();
      const std::string folder = group + "/voice" + std::to_string(f);
      if (mkdir(folder.c_str(), 0755) != 0) std::abort();
      folders.push_back(folder);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        const std::string file = folder + "/v" + std::to_string(i) + ".ogg";
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const size_t size = static_cast<size_t>((f * kFilesPerFolder + i) % 4096);
        if (fd < 0 || write(fd, body.data(), size) != static_cast<ssize_t>(size)) std::abort();
        close(fd);
        files.push_back(file);
        total += size;
      }
    }
    windows = "Z:" + posix;
    for (char& c : windows) {
      if (c == '/') c = '\\';
    }
    // An add-on's folder is not brand new: let the folders' times age past the moment in which
    // the layer does not yet keep their listings.
    const struct timespec settle = {2, 200000000};
    nanosleep(&settle, nullptr);
  }
  ~Tree() {
    for (const std::string& file : files) unlink(file.c_str());
    for (const std::string& folder : folders) rmdir(folder.c_str());
    for (int g = 0; g < kFolders / 20; ++g) rmdir((posix + "/group" + std::to_string(g)).c_str());
    rmdir(posix.c_str());
  }
  std::string posix;
  std::string windows;
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::uint64_t total = 0;
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

void RunWalk(const Tree& tree) {
  if (Marrowstone::Setup::RequiredBytesOf(tree.windows) != tree.total) std::abort();
}

void RunDu(const Tree& tree) {
  const std::string command = "du -sb '" + tree.posix + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) std::abort();
  unsigned long long bytes = 0;
  if (std::fscanf(pipe, "%llu", &bytes) != 1 || bytes < tree.total) std::abort();
  pclose(pipe);
}

void Walk(benchmark::State& state) {
  const Tree& tree = TheTree();
  for (auto _ : state) RunWalk(tree);
  state.SetItemsProcessed(state.iterations() * tree.files.size());
}
BENCHMARK(Walk)->Unit(benchmark::kMillisecond);

void ListOnly(benchmark::State& state) {
  const Tree& tree = TheTree();
  for (auto _ : state) {
    auto paths = Marrowstone::Setup::ListAddOnFiles(tree.windows);
    if (paths.size() != tree.files.size()) std::abort();
  }
}
BENCHMARK(ListOnly)->Unit(benchmark::kMillisecond);

void SearchesOnly(benchmark::State& state) {
  const Tree& tree = TheTree();
  const auto paths = Marrowstone::Setup::ListAddOnFiles(tree.windows);
  for (auto _ : state) {
    if (Marrowstone::Setup::SumFileSizes(paths) != tree.total) std::abort();
  }
}
BENCHMARK(SearchesOnly)->Unit(benchmark::kMillisecond);

void DuSb(benchmark::State& state) {
  const Tree& tree = TheTree();
  for (auto _ : state) RunDu(tree);
}
BENCHMARK(DuSb)->Unit(benchmark::kMillisecond);

// Reads a folder with its entries stat'ed relative to it; adds file sizes, descends into folders.
std::uint64_t FloorWalk(const std::string& folder, std::vector<std::string>* files) {
  std::uint64_t total = 0;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = fdopendir(dup(fd));
  if (!dir) std::abort();
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string path = folder + "/" + name;
    if (S_ISDIR(st.st_mode)) {
      total += FloorWalk(path, files);
    } else if (files) {
      files->push_back(path);
    } else {
      total += static_cast<std::uint64_t>(st.st_size);
    }
  }
  closedir(dir);
  close(fd);
  return total;
}

void FloorDu(benchmark::State& state) {
  const Tree& tree = TheTree();
  for (auto _ : state) {
    if (FloorWalk(tree.posix, nullptr) != tree.total) std::abort();
  }
}
BENCHMARK(FloorDu)->Unit(benchmark::kMillisecond);

// The searches' calls over the files that FloorWalk listed; the sum of the files' sizes.
std::uint64_t FloorSearches(const std::vector<std::string>& files) {
  std::uint64_t total = 0;
  for (const std::string& file : files) {
    struct stat st;
    if (fstatat(AT_FDCWD, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) std::abort();
    total += static_cast<std::uint64_t>(st.st_size);
  }
  return total;
}

void RunFloorLayer(const Tree& tree) {
  std::vector<std::string> files;
  FloorWalk(tree.posix, &files);
  if (FloorSearches(files) != tree.total) std::abort();
}

void FloorLayer(benchmark::State& state) {
  const Tree& tree = TheTree();
  for (auto _ : state) RunFloorLayer(tree);
}
BENCHMARK(FloorLayer)->Unit(benchmark::kMillisecond);

template <typename F>
double Milliseconds(F run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Processor time (user + system) of this process, or of its ended children, in milliseconds.
double CpuMilliseconds(int who) {
  struct rusage usage;
  getrusage(who, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Tree& tree = TheTree();
  // The process's first walk, before the benchmarks: the layer has seen none of the files yet.
  double firstCpu = CpuMilliseconds(RUSAGE_SELF);
  const double first = Milliseconds([&] { RunWalk(tree); });
  firstCpu = CpuMilliseconds(RUSAGE_SELF) - firstCpu;
  benchmark::RunSpecifiedBenchmarks();
  // Interleaved rounds, so that all see the same load of the machine; medians.
  std::vector<double> walk, du, floorLayer, floorDu, walkCpu, duCpu;
  for (int i = 0; i < 9; ++i) {
    double cpu = CpuMilliseconds(RUSAGE_SELF);
    walk.push_back(Milliseconds([&] { RunWalk(tree); }));
    walkCpu.push_back(CpuMilliseconds(RUSAGE_SELF) - cpu);
    cpu = CpuMilliseconds(RUSAGE_CHILDREN);
    du.push_back(Milliseconds([&] { RunDu(tree); }));
    duCpu.push_back(CpuMilliseconds(RUSAGE_CHILDREN) - cpu);
    floorLayer.push_back(Milliseconds([&] { RunFloorLayer(tree); }));
    floorDu.push_back(Milliseconds([&] { FloorWalk(tree.posix, nullptr); }));
  }
  const double w = Median(walk), d = Median(du), fl = Median(floorLayer), fd = Median(floorDu);
  std::printf("%zu files in %d folders (medians of 9 interleaved rounds)\n", tree.files.size(),
              kFolders);
  std::printf("first walk of the process %.1f ms (processor %.1f ms)\n", first, firstCpu);
  std::printf("required-size walk %.1f ms, du -sb %.1f ms: ratio %.2f (goal <= 1.50)\n", w, d,
              w / d);
  std::printf("processor time: walk %.1f ms, du %.1f ms: ratio %.2f (less sensitive to a busy "
              "machine)\n",
              Median(walkCpu), Median(duCpu), Median(walkCpu) / Median(duCpu));
  std::printf("system-call floors: the layer's calls %.1f ms, du's calls %.1f ms (%.2fx); "
              "layer floor / du -sb %.2f; walk / layer floor %.2f\n",
              fl, fd, fl / fd, fl / d, w / fl);
  benchmark::Shutdown();
  return 0;
}
