// Fixed-size blocks from one table allocated at construction.
//
// The table holds `block count` records end to end; a record is `block size` bytes of user memory
// followed by one in-use byte (0 free, 1 used). Every block has the block size, whatever was asked
// for. No lock: the caller serialises.
#pragma once

#include <cstddef>

#include "Base/Allocator/IAllocator.h"

namespace Marrowstone::Base::Allocator {

class CFixedSizePoolAllocator : public IAllocator {
 public:
  // Allocates and zero-fills the table; when that fails the table stays null and every Alloc
  // answers null.
  CFixedSizePoolAllocator(int blockSize, int blockCount);
  CFixedSizePoolAllocator(const CFixedSizePoolAllocator&) = delete;
  CFixedSizePoolAllocator& operator=(const CFixedSizePoolAllocator&) = delete;
  // Reports every block still in use (one report per block, in table order), then frees the table.
  ~CFixedSizePoolAllocator() override;

  void Initialize() override;
  // The first free record's block; null when all are used or there is no table. `size` is not
  // looked at.
  void* Alloc(size_t size) override;
  // True for null and for the start of a record (which is then free); false for any other pointer.
  bool Free(void* p) override;

  int BlockSize() const { return m_BlockSize; }
  int BlockCount() const { return m_BlockCount; }
  const unsigned char* Table() const { return m_Table; }
  // Records in use (a walk of the table).
  int UsedCount() const;

 private:
  size_t RecordSize() const { return static_cast<size_t>(m_BlockSize) + 1; }
  unsigned char& InUse(size_t record) { return m_Table[record * RecordSize() + m_BlockSize]; }

  int m_BlockSize;
  int m_BlockCount;
  unsigned char* m_Table;
  // Every record below this one is in use, so the scan for a free one starts here.
  size_t m_FirstMaybeFree = 0;
};

}  // namespace Marrowstone::Base::Allocator
