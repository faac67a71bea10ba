// The allocator that serves the program: the C run-time heap.
//
// Its initialisation also creates the process's fixed-size pool and fixed-area allocator, once per
// process; they live until exit, where they check for leaks (the fixed allocator first, so that
// the nodes it gives back are no longer in use when the pool checks its records).
#pragma once

#include "Base/Allocator/IAllocator.h"

namespace Marrowstone::Base::Allocator {

class CFixedAllocator;
class CFixedSizePoolAllocator;

class CAllocator : public IAllocator {
 public:
  static constexpr int kPoolBlockSize = 32;
  static constexpr int kPoolBlockCount = 8192;

  // Creates the process's pool (32-byte blocks, 8192 of them) and fixed-area allocator (16 MB,
  // its nodes from that pool) on the first call of the process; later calls do nothing.
  void Initialize() override;
  // malloc(size).
  void* Alloc(size_t size) override;
  // free(p); true.
  bool Free(void* p) override;

  // The process's pool and fixed-area allocator: null before the first Initialize and after
  // their destruction at exit.
  static CFixedSizePoolAllocator* ProcessPool();
  static CFixedAllocator* ProcessFixedAllocator();
};

}  // namespace Marrowstone::Base::Allocator
