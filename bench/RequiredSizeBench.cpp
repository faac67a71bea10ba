// The install-location dialog's add-on size walk over a tree of 20,000 files in 400 folders,
// against `du -sb` of the same tree in the same run:
//   Walk          RequiredBytesOf: the recursive listing, then a fresh search for every path
//   ListOnly      the recursive listing alone
//   SearchesOnly  the per-path searches alone (over the listing made once)
//   DuSb          `du -sb` of the tree, started as a process and read back
// After the benchmarks, the median of several rounds of Walk and DuSb and their ratio are printed
// (goal: Walk <= 1.5 x DuSb).
#include <benchmark/benchmark.h>

#include <fcntl.h>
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

template <typename F>
double MedianMilliseconds(F run, int rounds) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const Tree& tree = TheTree();
  // Interleaved rounds, so both see the same load of the machine.
  std::vector<double> walk, du;
  for (int i = 0; i < 9; ++i) {
    walk.push_back(MedianMilliseconds([&] { RunWalk(tree); }, 1));
    du.push_back(MedianMilliseconds([&] { RunDu(tree); }, 1));
  }
  std::sort(walk.begin(), walk.end());
  std::sort(du.begin(), du.end());
  const double w = walk[walk.size() / 2], d = du[du.size() / 2];
  std::printf("required-size walk %.1f ms, du -sb %.1f ms, ratio %.2f (goal <= 1.50), %zu files in %d folders\n",
              w, d, w / d, tree.files.size(), kFolders);
  benchmark::Shutdown();
  return 0;
}
