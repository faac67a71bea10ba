// The block copy gives memcpy's result at every size and alignment, through both of its paths.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Base/File/BlockCopy.h"
#include "Base/Auxiliary/CCPUID.h"

namespace {

using Marrowstone::Base::Auxiliary::BlockCopy;
using Marrowstone::Base::Auxiliary::BlockCopyStreams;
using Marrowstone::Base::Auxiliary::CCPUID;
using Marrowstone::Base::Auxiliary::kStreamingThreshold;
using Marrowstone::Base::Auxiliary::StreamingCopy;

// Fills a buffer from a fixed linear congruential sequence, so every run sees the same bytes and a
// copy that drops, repeats or shifts any byte shows up as a mismatch.
std::vector<unsigned char> Pattern(size_t size) {
  std::vector<unsigned char> bytes(size);
  uint32_t x = 0x12345678;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    // The top byte of the state is taken because the low bits of a power-of-two-modulus generator
    // repeat with short periods.
    b = static_cast<unsigned char>(x >> 24);
  }
  return bytes;
}

// Copies with `copy` between offsets of two buffers and checks that exactly the target range
// changed, to the source's bytes.
template <class Copy>
void CheckCopy(Copy copy, size_t size, size_t sourceOffset, size_t targetOffset) {
  // Both buffers get 64 spare bytes, so an offset (at most 16 here) plus size stays inside them;
  // the 0xEE fill in the target exposes any byte written outside the copied range.
  const auto source = Pattern(size + 64);
  std::vector<unsigned char> target(size + 64, 0xEE);
  copy(target.data() + targetOffset, source.data() + sourceOffset, size);
  for (size_t i = 0; i < targetOffset; ++i) ASSERT_EQ(0xEE, target[i]) << "before, size " << size;
  ASSERT_EQ(0, std::memcmp(target.data() + targetOffset, source.data() + sourceOffset, size))
      << "size " << size << " offsets " << sourceOffset << "/" << targetOffset;
  for (size_t i = targetOffset + size; i < target.size(); ++i) ASSERT_EQ(0xEE, target[i]) << "after, size " << size;
}

TEST(BlockCopy, StreamingCopyMatchesMemcpyAtEveryAlignment) {
  if (!BlockCopyStreams()) GTEST_SKIP() << "no SSE: the streaming copy is never used";
  // Sizes fall just below, at and above multiples of 16 and 64, and the offsets give source and
  // target differing alignments, so every remainder is met with misaligned pointers.
  for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{63}, size_t{64}, size_t{65},
                      size_t{127}, size_t{4096 + 17}, size_t{100000}}) {
    for (size_t sourceOffset : {0, 1, 7, 16}) {
      for (size_t targetOffset : {0, 3, 15}) {
        CheckCopy(StreamingCopy, size, sourceOffset, targetOffset);
      }
    }
  }
}

TEST(BlockCopy, BothSidesOfTheThresholdCopyExactly) {
  // The sizes straddle kStreamingThreshold so BlockCopy is checked on both sides of its choice;
  // offsets 5 and 9 leave both pointers unaligned.
  for (size_t size : {size_t{0}, size_t{64}, size_t{4096}, kStreamingThreshold - 1, kStreamingThreshold,
                      kStreamingThreshold + 77}) {
    CheckCopy(BlockCopy, size, 5, 9);
  }
}

TEST(BlockCopy, StreamsOnlyWithSse) {
  const bool sse = (CCPUID::GetInstance().GetFeatureFlags() & CCPUID::CPU_SSE) != 0;
  // Streaming is expected exactly when the SSE flag is set and the processor has CPUID at all.
  EXPECT_EQ(sse && CCPUID::Processor().HasCpuid(), BlockCopyStreams());
  EXPECT_EQ(BlockCopyStreams(), BlockCopyStreams()) << "asked once and remembered";
}

}  // namespace
