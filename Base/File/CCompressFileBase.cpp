/*
 * Holds a decompressed file's whole content in memory and serves reads and seeks from it. Load
 * clears everything, lets the subclass's _Load fill the content, then rewinds. LoadBlob is the
 * helper such a _Load can use: it reads a compressed blob out of another IFile, inflates it
 * through m_Zip and takes the output with TakeZipOutput. Close resets m_Zip and clears all four
 * content fields, so m_Data never outlives m_Zip's output. Creation and writes are refused with a
 * trace.
 */
#include "Base/File/CCompressFileBase.h"

#include "Base/File/BlockCopy.h"
#include "Base/Thread/DebugReport.h"
#include "Base/File/RawBlock.h"
#include "Texts/FileTexts.h"

namespace Marrowstone::Base::File {

CCompressFileBase::~CCompressFileBase() { Close(); }

bool CCompressFileBase::Create(const char*, bool) {
  Close();
  Thread::DebugReport(Texts::COMPRESS_CREATE);
  return false;
}

int CCompressFileBase::Load(const char* path) {
  Close();
  const int result = _Load(path);
  // Runs even when _Load fails: Close has cleared m_Data, so this only sets the position to 0 and
  // the cursor to null.
  Rewind();
  return result;
}

void CCompressFileBase::ResetZip() { m_Zip.Reset(); }

void CCompressFileBase::Close() {
  ResetZip();
  m_Data = nullptr;
  m_Size = 0;
  m_Cursor = nullptr;
  m_Position = 0;
}

void CCompressFileBase::TakeZipOutput() {
  m_Data = m_Zip.GetOutput();
  m_Size = m_Zip.GetOutputSize();
  m_Cursor = m_Data;
  m_Position = 0;
}

int CCompressFileBase::LoadBlob(IFile& file, uint32_t offset, uint32_t size,
                                const char* allocationTrace, const char* path, int failure) {
  const uint64_t fileSize = file.GetSize();
  // The blob must lie inside the file (64-bit, so offset + size cannot wrap); its size then
  // bounds every allocation below by the file's own size.
  if (size <= 4 || uint64_t{offset} + size > fileSize) return failure;
  // Seek in steps of at most 2 GiB - 1: IFile's offsets are signed 32-bit.
  bool placed = file.Seek(static_cast<int32_t>(offset > 0x7FFFFFFFu ? 0x7FFFFFFFu : offset), 0);
  // Example: offset 0x80000010 seeks to 0x7FFFFFFF from the start, then 0x11 further from there.
  if (placed && offset > 0x7FFFFFFFu) placed = file.Seek(static_cast<int32_t>(offset - 0x7FFFFFFFu), 1);
  if (!placed) return failure;
  auto* blob = static_cast<unsigned char*>(AllocRawBlock(size_t{size} + 8));
  if (blob == nullptr) {
    Thread::DebugReport(allocationTrace, path, static_cast<int>(size));
    Close();
    return failure;
  }
  m_Zip.Reset();
  // Only `size` bytes are read and given to m_Zip; the 8 extra bytes allocated stay unused here.
  bool ok = file.Read(blob, size, 1) == 1;
  if (ok) {
    m_Zip.SetInput(blob, size);
    ok = m_Zip.Inflate();
  }
  // The compressed input lives only during the load.
  m_Zip.SetInput(nullptr, 0);
  FreeRawBlock(blob);
  if (!ok) {
    Close();
    return failure;
  }
  // Reached only after a successful inflate, so the content is never taken from a failed one.
  TakeZipOutput();
  return 1;
}

void CCompressFileBase::PlaceCursor() {
  // The cursor never points outside the data, whatever the position.
  if (m_Data == nullptr) {
    m_Cursor = nullptr;
  } else {
    // Example: with m_Size 100 and position 150 the cursor sits at m_Data + 100, and Read returns
    // 0.
    m_Cursor = m_Data + (m_Position <= m_Size ? m_Position : m_Size);
  }
}

uint32_t CCompressFileBase::Read(void* buffer, uint32_t size, uint32_t count) {
  if (size == 0 || count == 0 || m_Data == nullptr || m_Position >= m_Size) return 0;
  // The 64-bit product cannot wrap, whatever size and count are.
  const uint64_t wanted = uint64_t{size} * count;
  const uint32_t remaining = m_Size - m_Position;
  const uint32_t bytes = wanted <= remaining ? static_cast<uint32_t>(wanted) : remaining;
  Auxiliary::BlockCopy(buffer, m_Cursor, bytes);
  m_Position += bytes;
  m_Cursor += bytes;
  // Example: size 8, count 5, 20 bytes left: all 20 bytes are copied and the position moves by 20,
  // but only 20 / 8 = 2 whole elements are reported.
  return wanted <= remaining ? count : bytes / size;
}

uint32_t CCompressFileBase::Write(const void*, uint32_t, uint32_t) {
  Thread::DebugReport(Texts::COMPRESS_WRITE);
  return 0;
}

uint32_t CCompressFileBase::GetSize() { return m_Size; }

bool CCompressFileBase::Seek(int32_t offset, int origin) {
  switch (origin) {
    // Offsets are taken as unsigned and wrap: from position 5, Seek(-10, 1) gives 0xFFFFFFFB,
    // where reads give nothing; Seek(-4, 2) gives m_Size - 4.
    case 0: m_Position = static_cast<uint32_t>(offset); break;
    case 1: m_Position += static_cast<uint32_t>(offset); break;
    case 2: m_Position = m_Size + static_cast<uint32_t>(offset); break;
    // An unknown origin leaves the position and cursor as they were.
    default: return false;
  }
  PlaceCursor();
  return true;
}

uint32_t CCompressFileBase::Tell() { return m_Position; }

void CCompressFileBase::Rewind() { Seek(0, 0); }

bool CCompressFileBase::IsOpen() { return m_Data != nullptr; }

}  // namespace Marrowstone::Base::File
