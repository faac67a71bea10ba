// Decompression of one ".pak" blob: the scrambled zlib stream followed by the uncompressed size.
#pragma once

#include <cstdint>

namespace Marrowstone::Base::File {

class CZip {
 public:
  // Deflate cannot expand data by more than this factor; a blob stating a larger size lies.
  static constexpr uint64_t kMaxRatio = 1032;

  CZip() = default;
  CZip(const CZip&) = delete;
  CZip& operator=(const CZip&) = delete;
  virtual ~CZip();

  // Borrows `size` bytes at `input` (unscrambled in place by Inflate).
  void SetInput(unsigned char* input, uint32_t size) {
    m_Input = input;
    m_InputSize = size;
  }

  // Unscrambles the input and decompresses it into a new output buffer of exactly the size the
  // blob states. False, with no output, when the input is missing or too short, the stated size
  // cannot come from a blob of this size, zlib fails, or the stream's length differs from the
  // stated size.
  bool Inflate();

  // Frees the output; input, input size and output size become 0.
  void Reset();

  unsigned char* GetOutput() const { return m_Output; }
  uint32_t GetOutputSize() const { return m_OutputSize; }

 private:
  unsigned char* m_Input = nullptr;  // borrowed
  uint32_t m_InputSize = 0;
  unsigned char* m_Output = nullptr;  // owned, a raw block
  uint32_t m_OutputSize = 0;
};

}  // namespace Marrowstone::Base::File
