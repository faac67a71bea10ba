// The framework's block copy against the C library's memcpy, and the streaming copy alone, at
// the sizes that matter for decompressed archive members. Compare items_per_second (bytes/s)
// of BlockCopy/N and Memcpy/N; Streaming/N shows where the size threshold belongs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/File/BlockCopy.h"

namespace {

using Marrowstone::Base::Auxiliary::BlockCopy;
using Marrowstone::Base::Auxiliary::StreamingCopy;

constexpr size_t kLargest = size_t{64} << 20;

// One pair of buffers for every method and size, so that all copy between the same addresses.
unsigned char* Source() {
  static std::vector<unsigned char> source = [] {
    std::vector<unsigned char> bytes(kLargest, 0x5A);
    for (size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<unsigned char>(i >> 12);
    return bytes;
  }();
  return source.data();
}
unsigned char* Destination() {
  static std::vector<unsigned char> destination(kLargest, 0);
  return destination.data();
}

template <void (*Copy)(void*, const void*, size_t)>
void Run(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  unsigned char* const source = Source();
  unsigned char* const destination = Destination();
  for (auto _ : state) {
    Copy(destination, source, size);
    benchmark::DoNotOptimize(destination);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void Memcpy(void* d, const void* s, size_t n) { std::memcpy(d, s, n); }

// Methods interleaved per size, so that a change in the machine's load hits all of them alike.
const bool kRegistered = [] {
  for (int64_t size : {int64_t{64}, int64_t{4} << 10, int64_t{64} << 10, int64_t{1} << 20,
                       int64_t{16} << 20, int64_t{32} << 20, int64_t{48} << 20,
                       int64_t{64} << 20}) {
    const std::string suffix = "/" + std::to_string(size);
    benchmark::RegisterBenchmark(("Memcpy" + suffix).c_str(), Run<Memcpy>)->Arg(size);
    benchmark::RegisterBenchmark(("BlockCopy" + suffix).c_str(), Run<BlockCopy>)->Arg(size);
    benchmark::RegisterBenchmark(("Streaming" + suffix).c_str(), Run<StreamingCopy>)->Arg(size);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
