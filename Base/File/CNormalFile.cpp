/*
 * CNormalFile adapts the CFileWin32 member to the IFile interface, forwarding each call. Read and
 * Write add element-count handling on top of byte transfers. Their size*count products are
 * computed in 64 bits so that large requests cannot wrap.
 */
#include "Base/File/CNormalFile.h"

namespace Marrowstone::Base::File {

bool CNormalFile::Create(const char* path, bool createNew) { return m_File.OpenWrite(path, createNew); }

int CNormalFile::Load(const char* path) { return m_File.OpenRead(path) ? 1 : 0; }

void CNormalFile::Close() { m_File.Close(); }

uint32_t CNormalFile::Read(void* buffer, uint32_t size, uint32_t count) {
  if (size == 0 || count == 0) return 0;
  const uint64_t wanted = uint64_t{size} * count;
  // The whole request is tried first, and only when it fits in 32 bits; the return then counts
  // every element.
  if (wanted <= 0xFFFFFFFFu && m_File.Read(buffer, static_cast<uint32_t>(wanted))) return count;
  // The fallback: with size 4, count 10, a 30-byte file at position 20, 10 bytes remain and 10 / 4
  // = 2 elements are returned.
  const uint32_t position = m_File.Tell();
  const uint32_t fileSize = m_File.GetSize();
  // Only a request that runs past the end gets what remains; a position at or beyond the end
  // (after a Seek there) has nothing to give.
  if (fileSize == 0xFFFFFFFFu || position >= fileSize || uint64_t{position} + wanted <= fileSize) {
    return 0;
  }
  const uint32_t remaining = fileSize - position;
  if (!m_File.Read(buffer, remaining)) return 0;
  return remaining / size;
}

uint32_t CNormalFile::Write(const void* buffer, uint32_t size, uint32_t count) {
  if (size == 0 || count == 0) return 0;
  const uint64_t bytes = uint64_t{size} * count;
  // Requests over 32 bits are refused rather than truncated.
  if (bytes > 0xFFFFFFFFu) return 0;
  return m_File.Write(buffer, static_cast<uint32_t>(bytes)) ? count : 0;
}

uint32_t CNormalFile::GetSize() { return m_File.GetSize(); }

bool CNormalFile::Seek(int32_t offset, int origin) {
  // Origins 0, 1 and 2 map to begin, current and end; any other value returns false without
  // moving.
  switch (origin) {
    case 0: return m_File.Seek(offset, FILE_BEGIN);
    case 1: return m_File.Seek(offset, FILE_CURRENT);
    case 2: return m_File.Seek(offset, FILE_END);
    default: return false;
  }
}

uint32_t CNormalFile::Tell() { return m_File.Tell(); }

void CNormalFile::Rewind() { m_File.Rewind(); }

bool CNormalFile::IsOpen() { return m_File.IsOpen(); }

}  // namespace Marrowstone::Base::File
