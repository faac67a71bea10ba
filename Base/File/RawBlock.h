// Raw memory blocks of the File module (decompressed data, compressed input, the archive
// directory, the settings text), taken from and returned to the framework's allocator manager.
#pragma once

#include <cstddef>

#include "Base/Allocator/CAllocatorManager.h"

namespace Marrowstone::Base::File {

// A block of at least `size` bytes, or null.
inline void* AllocRawBlock(size_t size) { return Allocator::CAllocatorManager::Alloc(size); }
// Returns a block of AllocRawBlock; null is accepted.
inline void FreeRawBlock(void* block) { Allocator::CAllocatorManager::Free(block); }

}  // namespace Marrowstone::Base::File
