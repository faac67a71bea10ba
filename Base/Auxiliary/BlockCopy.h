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

// From the benchmark BlockCopyBench: on the reference machine the streaming copy loses to
// memcpy below 16 MiB, ties at 16 MiB and wins from 32 MiB on (medians of five runs).
inline constexpr size_t kStreamingThreshold = size_t{32} << 20;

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
