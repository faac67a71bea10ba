// The interface of every allocator of the framework.
#pragma once

#include <cstddef>

namespace Marrowstone::Base::Allocator {

class IAllocator {
 public:
  // Prepares the allocator; called once before its first use.
  virtual void Initialize() = 0;
  // A block of at least `size` bytes, or null.
  virtual void* Alloc(size_t size) = 0;
  // Gives a block back; false when it does not belong to this allocator.
  virtual bool Free(void* p) = 0;
  virtual ~IAllocator() = default;
};

}  // namespace Marrowstone::Base::Allocator
