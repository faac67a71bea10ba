// CFixedAllocator (nodes from the 32-byte pool, as the process pairs them) against the C run-time
// heap, in three patterns of allocation and release. Compare the two rows of each pattern.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "Base/Allocator/CFixedAllocator.h"
#include "Base/Allocator/CFixedSizePoolAllocator.h"

namespace {

using Marrowstone::Base::Allocator::CFixedAllocator;
using Marrowstone::Base::Allocator::CFixedSizePoolAllocator;

struct Heap {
  void* Alloc(size_t size) { return std::malloc(size); }
  void Free(void* p) { std::free(p); }
};

struct Fixed {
  CFixedSizePoolAllocator pool{32, 8192};
  CFixedAllocator fixed{&pool};
  void* Alloc(size_t size) { return fixed.Alloc(size); }
  void Free(void* p) { fixed.Free(p); }
};

// Sizes drawn once, so both allocators see the same requests.
std::vector<size_t> Sizes(size_t count, size_t smallest, size_t largest, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(smallest, largest);
  std::vector<size_t> sizes(count);
  for (size_t& size : sizes) size = pick(random);
  return sizes;
}

// 1000 small blocks (16 to 64 bytes) allocated, then freed newest first.
template <class Allocator>
void LifoSmall(benchmark::State& state) {
  Allocator allocator;
  const std::vector<size_t> sizes = Sizes(1000, 16, 64, 1);
  std::vector<void*> blocks(sizes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < sizes.size(); ++i) blocks[i] = allocator.Alloc(sizes[i]);
    benchmark::DoNotOptimize(blocks.data());
    for (size_t i = sizes.size(); i-- > 0;) allocator.Free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizes.size()));
}

// A queue of 256 live blocks of mixed sizes (16 bytes to 4 KB, every 64th one 512 KB, above the
// large threshold): each step frees the oldest and allocates a new one.
template <class Allocator>
void FifoMixed(benchmark::State& state) {
  Allocator allocator;
  std::vector<size_t> sizes = Sizes(4096, 16, 4096, 2);
  for (size_t i = 0; i < sizes.size(); i += 64) sizes[i] = 512 * 1024;
  constexpr size_t kLive = 256;
  std::vector<void*> ring(kLive, nullptr);
  size_t next = 0;
  for (auto _ : state) {
    const size_t slot = next % kLive;
    allocator.Free(ring[slot]);
    ring[slot] = allocator.Alloc(sizes[next % sizes.size()]);
    benchmark::DoNotOptimize(ring[slot]);
    ++next;
  }
  for (void* p : ring) allocator.Free(p);
  state.SetItemsProcessed(state.iterations());
}

// 512 slots; each step picks a slot at random, frees its block and allocates one of a random size
// from 8 bytes to 2 KB.
template <class Allocator>
void RandomSizes(benchmark::State& state) {
  Allocator allocator;
  const std::vector<size_t> sizes = Sizes(8192, 8, 2048, 3);
  std::mt19937 random(4);
  std::vector<unsigned> picks(8192);
  for (unsigned& pick : picks) pick = random() % 512;
  std::vector<void*> slots(512, nullptr);
  size_t step = 0;
  for (auto _ : state) {
    void*& slot = slots[picks[step % picks.size()]];
    allocator.Free(slot);
    slot = allocator.Alloc(sizes[step % sizes.size()]);
    benchmark::DoNotOptimize(slot);
    ++step;
  }
  for (void* p : slots) allocator.Free(p);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(LifoSmall, Heap);
BENCHMARK_TEMPLATE(LifoSmall, Fixed);
BENCHMARK_TEMPLATE(FifoMixed, Heap);
BENCHMARK_TEMPLATE(FifoMixed, Fixed);
BENCHMARK_TEMPLATE(RandomSizes, Heap);
BENCHMARK_TEMPLATE(RandomSizes, Fixed);

}  // namespace

BENCHMARK_MAIN();
