// The framework's block copy, used where decompressed data is handed out to readers.
//
// Same contract as memcpy (non-overlapping blocks). Below kStreamingThreshold it is the C
// library's memcpy, which wins there on every machine measured; from the threshold on, when the
// processor has SSE, it copies with non-temporal stores that bypass the caches, which is faster
// once a copy is far larger than the caches can usefully hold and leaves the caches to the
// reader's other data. The SSE answer is asked from CCPUID once, on the first large copy.
#pragma once

#include <cstddef>
#include <cstring>

namespace Marrowstone::Base::Auxiliary {

// From the benchmark BlockCopyBench (medians of seven runs on the development machine): the
// streaming copy loses to memcpy up to 16 MiB, wins or loses at 32 MiB depending on whether the
// target is still cached, and wins from 48 MiB on (1.2x at 48 MiB, 1.35x at 64 MiB).
inline constexpr size_t kStreamingThreshold = size_t{48} << 20;

// Copies with non-temporal stores; requires SSE (CCPUID::CPU_SSE). Exposed for the benchmark.
void StreamingCopy(void* destination, const void* source, size_t size);

// Whether large copies stream: the CPU_SSE bit, asked once and remembered.
bool BlockCopyStreams();

void BlockCopyLarge(void* destination, const void* source, size_t size);

inline void BlockCopy(void* destination, const void* source, size_t size) {
  if (size < kStreamingThreshold) {
    std::memcpy(destination, source, size);
    return;
  }
  BlockCopyLarge(destination, source, size);
}

}  // namespace Marrowstone::Base::Auxiliary
