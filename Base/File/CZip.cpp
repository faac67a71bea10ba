#include "Base/File/CZip.h"

#include <zlib.h>

#include "Base/File/RawBlock.h"
#include "Platform/Bytes.h"

namespace Marrowstone::Base::File {

CZip::~CZip() { Reset(); }

void CZip::Reset() {
  FreeRawBlock(m_Output);
  m_Output = nullptr;
  m_Input = nullptr;
  m_InputSize = 0;
  m_OutputSize = 0;
}

bool CZip::Inflate() {
  // The size trailer takes four bytes; a blob needs at least one byte of stream before it.
  if (m_Input == nullptr || m_InputSize <= 4) return false;
  const uint32_t size = m_InputSize;
  unsigned k = ((size >> 3) + 0x22) & 0xFF;
  for (uint32_t i = 0; i < size && i < 32; ++i) {
    m_Input[i] = static_cast<unsigned char>(m_Input[i] ^ k);
    k = (k << 3) & 0xFF;
  }
  const unsigned char* trailer = m_Input + size - 4;
  const uint32_t stated = Marrowstone::Bytes::LoadLe32(trailer);
  // Refuse sizes the stream cannot reach before allocating anything (this also keeps
  // stated + 1 from wrapping around).
  if (stated == 0xFFFFFFFFu || uint64_t{stated} > uint64_t{size - 4} * kMaxRatio) return false;

  FreeRawBlock(m_Output);
  m_OutputSize = 0;
  m_Output = static_cast<unsigned char*>(AllocRawBlock(size_t{stated} + 1));
  if (m_Output == nullptr) return false;
  uLongf length = stated;
  const int result = uncompress(m_Output, &length, m_Input, size - 4);
  if (result != Z_OK || length != stated) {
    FreeRawBlock(m_Output);
    m_Output = nullptr;
    return false;
  }
  m_OutputSize = stated;
  return true;
}

}  // namespace Marrowstone::Base::File
