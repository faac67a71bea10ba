// The process's allocator manager: every allocation of the program, through the replaced global
// operator new and delete or directly, is served under its lock by its default allocator.
//
// There is at most one manager at a time (see AllocatorModule.h for when it is built and
// destroyed); the static Alloc and Free reach it from everywhere.
#pragma once

#include <cstddef>

#include "Base/Allocator/CAllocator.h"
#include "Base/Thread/CCriticalSection.h"

namespace Marrowstone::Base::Allocator {

class CAllocatorManager {
 public:
  CAllocatorManager();
  CAllocatorManager(const CAllocatorManager&) = delete;
  CAllocatorManager& operator=(const CAllocatorManager&) = delete;
  virtual ~CAllocatorManager();

  // A block of `size` bytes from the default allocator, null when there is no memory. The first
  // call on a manager initialises the default allocator. Builds the manager when there is none;
  // while one is being built or destroyed, the C run-time heap serves.
  static void* Alloc(size_t size);
  // Gives a block from Alloc (or null) back. Without a manager the block goes to the C run-time.
  static void Free(void* p);

  bool IsInitialized() const { return m_Initialized; }

  // Test seam: on the calling thread only, the next `skip` allocations through Alloc (and so
  // through operator new) are served and the `count` after them answer null, as when memory is
  // exhausted. FailAllocationsForTesting(0, 0) ends it. One thread at a time.
  static void FailAllocationsForTesting(unsigned skip, unsigned count);

 private:
  void* AllocLocked(size_t size);
  void FreeLocked(void* p);

  CAllocator m_DefaultAllocator;
  bool m_Initialized;
  Thread::CCriticalSection m_Lock;
};

}  // namespace Marrowstone::Base::Allocator
