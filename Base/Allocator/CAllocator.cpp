#include "Base/Allocator/CAllocator.h"

#include <atomic>
#include <cstdlib>

#include "Base/Allocator/CFixedAllocator.h"
#include "Base/Allocator/CFixedSizePoolAllocator.h"

namespace Marrowstone::Base::Allocator {

namespace {

// The pool is a member before the fixed allocator: it is built first and destroyed last.
struct ProcessAllocators {
  ProcessAllocators();
  ~ProcessAllocators();
  CFixedSizePoolAllocator pool{CAllocator::kPoolBlockSize, CAllocator::kPoolBlockCount};
  CFixedAllocator fixed{&pool};
};

std::atomic<ProcessAllocators*> g_ProcessAllocators{nullptr};

ProcessAllocators::ProcessAllocators() {
  pool.Initialize();
  fixed.Initialize();
  g_ProcessAllocators.store(this);
}

ProcessAllocators::~ProcessAllocators() { g_ProcessAllocators.store(nullptr); }

}  // namespace

void CAllocator::Initialize() {
  // A function-local static: built once per process, destroyed at exit in reverse order of
  // construction like every other static object.
  static ProcessAllocators allocators;
  (void)allocators;
}

void* CAllocator::Alloc(size_t size) { return std::malloc(size); }

bool CAllocator::Free(void* p) {
  std::free(p);
  return true;
}

CFixedSizePoolAllocator* CAllocator::ProcessPool() {
  ProcessAllocators* allocators = g_ProcessAllocators.load();
  return allocators ? &allocators->pool : nullptr;
}

CFixedAllocator* CAllocator::ProcessFixedAllocator() {
  ProcessAllocators* allocators = g_ProcessAllocators.load();
  return allocators ? &allocators->fixed : nullptr;
}

}  // namespace Marrowstone::Base::Allocator
