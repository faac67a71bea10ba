// Variable-size blocks carved out of one area allocated at construction.
//
// The free ranges of the area are kept in a list sorted by address between two sentinels; its
// nodes come from a second, small allocator. Requests below the large threshold are placed first
// fit from the bottom of the area, larger ones first fit from the top, so small and large blocks
// do not mix. A block is a 4-byte header holding its total length (request + 4) followed by the
// caller's bytes: no rounding and no alignment. No lock: the caller serialises.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/Allocator/IAllocator.h"

namespace Marrowstone::Base::Allocator {

class CFixedAllocator : public IAllocator {
 public:
  static constexpr unsigned int kDefaultAreaSize = 0x1000000;
  static constexpr unsigned int kDefaultLargeThreshold = 0x64000;
  static constexpr size_t kHeaderSize = 4;
  // A free-list node: previous node, next node, range address, range size, each pointer-sized
  // (16 bytes on 32-bit builds, 32 on 64-bit ones). Nodes may sit at any address (the pool's
  // records are not aligned), so they are read and written byte-wise.
  static constexpr size_t kNodeSize = 4 * sizeof(void*);

  // The allocator with the default area size and large threshold.
  explicit CFixedAllocator(IAllocator* pSmallAllocator);
  // Allocates and zero-fills the area and makes one free node covering it. When the area or that
  // node cannot be had, the allocator has no area: Alloc answers null and Free false.
  CFixedAllocator(IAllocator* pSmallAllocator, unsigned int areaSize, unsigned int largeThreshold);
  CFixedAllocator(const CFixedAllocator&) = delete;
  CFixedAllocator& operator=(const CFixedAllocator&) = delete;
  // Reports the bytes still allocated (headers included) when there are any, gives every node
  // back to the small allocator and frees the area.
  ~CFixedAllocator() override;

  void Initialize() override;
  // size + 4 bytes of the area (a size of 0 counts as 1); null when no free range is large enough,
  // or when a free range would have to be split and the small allocator has no node left.
  void* Alloc(size_t size) override;
  // True for null and for a block of this allocator (also when its range could not be put back
  // for want of a node: those bytes stay lost). False for pointers outside the area and for ranges
  // that are not wholly allocated, such as a block freed a second time.
  bool Free(void* p) override;
  // Takes [address, address + length) out of the free list; false when that range is not wholly
  // inside one free range, or when it splits one and no node can be had (reported).
  bool PutArea(unsigned char* address, size_t length);

  // Inspection, for tests and diagnostics.
  struct FreeRange {
    size_t offset;  // from the start of the area
    size_t size;
  };
  const unsigned char* Area() const { return m_Area; }
  unsigned int AreaSize() const { return m_AreaSize; }
  unsigned int LargeThreshold() const { return m_LargeThreshold; }
  // Writes up to `capacity` free ranges in list order and returns how many there are.
  size_t FreeRanges(FreeRange* out, size_t capacity) const;
  // Walks the list both ways: sentinels unchanged, links mirrored, ranges inside the area, not
  // empty, in address order, neither overlapping nor touching. Null when sound, else what is wrong.
  const char* CheckFreeList() const;

 private:
  using Node = unsigned char*;

  Node Head() const { return const_cast<unsigned char*>(m_Head); }
  Node Tail() const { return const_cast<unsigned char*>(m_Tail); }
  Node NewNode(uintptr_t address, size_t size);
  void Unlink(Node node);
  void LinkAfter(Node node, Node fresh);
  // Takes [address, address + length) out of the free range of `node`.
  bool TakeFromNode(Node node, uintptr_t address, size_t length);
  // Puts a block's range back into the list, merging it with its neighbours.
  bool ReturnRange(uintptr_t address, size_t length);

  IAllocator* m_pSmallAllocator;
  unsigned int m_AreaSize;
  unsigned int m_LargeThreshold;
  unsigned char* m_Area;
  // Sentinels held by value: head (address 0, size 0) and tail (address area + area size + 1,
  // size 0: one byte beyond the area's end, so that no free range ever touches it).
  alignas(void*) unsigned char m_Head[kNodeSize];
  alignas(void*) unsigned char m_Tail[kNodeSize];
};

}  // namespace Marrowstone::Base::Allocator
