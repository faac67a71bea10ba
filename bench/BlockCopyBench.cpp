// The framework's block copy against the C library's memcpy, and the streaming copy alone, at
// the sizes that matter for decompressed archive members. Compare items_per_second (bytes/s)
// of BlockCopy/N and Memcpy/N; Streaming/N shows where the size threshold belongs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Base/Auxiliary/BlockCopy.h"

namespace {

using Marrowstone::Base::Auxiliary::BlockCopy;
using Marrowstone::Base::Auxiliary::StreamingCopy;

template <void (*Copy)(void*, const void*, size_t)>
void Run(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<unsigned char> source(size, 0x5A), destination(size);
  for (size_t i = 0; i < size; i += 4096) source[i] = static_cast<unsigned char>(i >> 12);
  for (auto _ : state) {
    Copy(destination.data(), source.data(), size);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void Memcpy(void* d, const void* s, size_t n) { std::memcpy(d, s, n); }

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t size : {int64_t{64}, int64_t{4} << 10, int64_t{64} << 10, int64_t{1} << 20,
                       int64_t{16} << 20, int64_t{32} << 20, int64_t{48} << 20,
                       int64_t{64} << 20}) {
    b->Arg(size);
  }
}

BENCHMARK(Run<Memcpy>)->Name("Memcpy")->Apply(Sizes);
BENCHMARK(Run<BlockCopy>)->Name("BlockCopy")->Apply(Sizes);
BENCHMARK(Run<StreamingCopy>)->Name("Streaming")->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
