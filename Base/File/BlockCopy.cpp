#include "Base/File/BlockCopy.h"

#include <cstdint>

#include "Base/Auxiliary/CCPUID.h"

#if defined(__i386__) || defined(__x86_64__)
#  include <xmmintrin.h>
#  define MS_HAVE_SSE_COPY 1
#else
#  define MS_HAVE_SSE_COPY 0
#endif

namespace Marrowstone::Base::Auxiliary {

#if MS_HAVE_SSE_COPY
__attribute__((target("sse"))) void StreamingCopy(void* destination, const void* source,
                                                  size_t size) {
  auto* d = static_cast<unsigned char*>(destination);
  const auto* s = static_cast<const unsigned char*>(source);
  // Bring the destination to a 16-byte boundary: the streaming stores need it.
  size_t head = static_cast<size_t>((16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15);
  if (head > size) head = size;
  std::memcpy(d, s, head);
  d += head;
  s += head;
  size -= head;
  // 64 bytes (one cache line) per round; the moves carry raw bits, nothing is computed on them.
  // No software prefetch: the hardware's sequential prefetch does better here, and a
  // non-temporal prefetch ahead of the loads halved the speed in the benchmark.
  while (size >= 64) {
    const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(s));
    const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(s + 16));
    const __m128 c = _mm_loadu_ps(reinterpret_cast<const float*>(s + 32));
    const __m128 e = _mm_loadu_ps(reinterpret_cast<const float*>(s + 48));
    _mm_stream_ps(reinterpret_cast<float*>(d), a);
    _mm_stream_ps(reinterpret_cast<float*>(d + 16), b);
    _mm_stream_ps(reinterpret_cast<float*>(d + 32), c);
    _mm_stream_ps(reinterpret_cast<float*>(d + 48), e);
    d += 64;
    s += 64;
    size -= 64;
  }
  // The streaming stores are weakly ordered: make them visible before anything that follows.
  _mm_sfence();
  std::memcpy(d, s, size);
}
#else
void StreamingCopy(void* destination, const void* source, size_t size) {
  std::memcpy(destination, source, size);
}
#endif

bool BlockCopyStreams() {
  static const bool streams =
      MS_HAVE_SSE_COPY && (CCPUID::GetInstance().GetFeatureFlags() & CCPUID::CPU_SSE) != 0;
  return streams;
}

void BlockCopyLarge(void* destination, const void* source, size_t size) {
  if (BlockCopyStreams()) {
    StreamingCopy(destination, source, size);
  } else {
    std::memcpy(destination, source, size);
  }
}

}  // namespace Marrowstone::Base::Auxiliary
