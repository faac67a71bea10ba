// The first bytes of every blob of a pack archive are scrambled with a key made from the blob's
// size; the same function applies and undoes it.
#pragma once

#include <cstdint>

namespace PackTool {

// Bytes of a blob that are scrambled.
constexpr uint32_t kScrambled = 32;

// The scrambling key of byte i of a blob of `size` bytes is Key(i): k(0) = (size >> 3) + 0x22,
// k(i + 1) = k(i) << 3, all mod 256. Undoes (or applies) it to `count` bytes that start at byte
// `start` of the blob.
inline void Scramble(unsigned char* bytes, uint32_t start, uint32_t count, uint32_t blobSize) {
  unsigned k = ((blobSize >> 3) + 0x22) & 0xFF;
  for (uint32_t i = 0; i < kScrambled; ++i) {
    if (i >= start && i < start + count) bytes[i - start] = static_cast<unsigned char>(bytes[i - start] ^ k);
    k = (k << 3) & 0xFF;
  }
}

}  // namespace PackTool
