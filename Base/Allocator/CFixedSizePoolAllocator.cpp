/*
 * Hands out blocks of one size from a table of records allocated once at construction. Each record
 * is a block followed by an in-use flag byte, reached through InUse. Alloc scans for a clear flag
 * starting at the m_FirstMaybeFree hint, Free clears the flag at a record's start and moves the
 * hint back down, and the destructor reports each record still flagged.
 */
#include "Base/Allocator/CFixedSizePoolAllocator.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Allocator/LeakReport.h"
#include "Platform/Win32.h"
#include "Texts/AllocatorTexts.h"

namespace Marrowstone::Base::Allocator {

CFixedSizePoolAllocator::CFixedSizePoolAllocator(int blockSize, int blockCount)
    : m_BlockSize(blockSize), m_BlockCount(blockCount), m_Table(nullptr) {
  // Non-positive sizes leave no table: Alloc answers null and Free false.
  if (blockSize <= 0 || blockCount <= 0) return;
  const size_t records = static_cast<size_t>(blockCount);
  // Refuses a count whose table size would overflow size_t.
  if (records > SIZE_MAX / RecordSize()) return;
  const size_t bytes = RecordSize() * records;
  // Whole pages from the system: zero, and costing nothing until they are first used.
  m_Table = static_cast<unsigned char*>(
      VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

CFixedSizePoolAllocator::~CFixedSizePoolAllocator() {
  if (!m_Table) return;
  for (size_t record = 0; record < static_cast<size_t>(m_BlockCount); ++record) {
    if (!InUse(record)) continue;
    char text[64];
    const uintptr_t address = reinterpret_cast<uintptr_t>(m_Table + record * RecordSize());
    std::snprintf(text, sizeof text, "%s%" PRIXPTR, Texts::POOL_LEAK_PREFIX, address);
    ReportLeak(Texts::POOL_LEAK_CAPTION, text);
  }
  VirtualFree(m_Table, 0, MEM_RELEASE);
}

void CFixedSizePoolAllocator::Initialize() {}

// The requested size is not consulted: every block has the pool's block size.
void* CFixedSizePoolAllocator::Alloc(size_t /*size*/) {
  if (!m_Table) return nullptr;
  // Every record below the hint is in use, because Alloc moves the hint just past the record it
  // took and Free lowers it to the record it clears.
  for (size_t record = m_FirstMaybeFree; record < static_cast<size_t>(m_BlockCount); ++record) {
    if (InUse(record)) continue;
    InUse(record) = 1;
    m_FirstMaybeFree = record + 1;
    return m_Table + record * RecordSize();
  }
  // Full: until a Free lowers the hint, later calls skip the scan and answer null.
  m_FirstMaybeFree = static_cast<size_t>(m_BlockCount);
  return nullptr;
}

bool CFixedSizePoolAllocator::Free(void* p) {
  if (!m_Table) return false;
  if (!p) return true;
  const auto* byte = static_cast<const unsigned char*>(p);
  const size_t tableBytes = RecordSize() * static_cast<size_t>(m_BlockCount);
  // Compared as integers: the pointer may belong to any other object.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(m_Table);
  const uintptr_t at = reinterpret_cast<uintptr_t>(byte);
  if (at < begin || at - begin >= tableBytes) return false;
  // Only a record's start is a block: any other pointer would clear a byte of another record.
  const size_t offset = at - begin;
  // A pointer into a record's middle, or at its flag byte, is refused.
  if (offset % RecordSize() != 0) return false;
  const size_t record = offset / RecordSize();
  InUse(record) = 0;
  if (record < m_FirstMaybeFree) m_FirstMaybeFree = record;
  return true;
}

int CFixedSizePoolAllocator::UsedCount() const {
  if (!m_Table) return 0;
  int used = 0;
  for (size_t record = 0; record < static_cast<size_t>(m_BlockCount); ++record) {
    if (m_Table[record * RecordSize() + m_BlockSize]) ++used;
  }
  return used;
}

}  // namespace Marrowstone::Base::Allocator
