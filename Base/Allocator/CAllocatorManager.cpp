#include "Base/Allocator/CAllocatorManager.h"

#include <cstdlib>

#include "Base/Allocator/AllocatorModule.h"
#include "Base/Thread/CCriticalLock.h"

namespace Marrowstone::Base::Allocator {

CAllocatorManager::CAllocatorManager() : m_Initialized(false) {}

CAllocatorManager::~CAllocatorManager() = default;

void* CAllocatorManager::Alloc(size_t size) {
  CAllocatorManager* manager = AcquireManager();
  // Without a manager in service (one is being built or destroyed, or none can be had) the C
  // run-time heap serves directly: every block the managers hand out comes from it.
  return manager ? manager->AllocLocked(size) : std::malloc(size);
}

void CAllocatorManager::Free(void* p) {
  CAllocatorManager* manager = ManagerInService();
  if (manager) {
    manager->FreeLocked(p);
  } else {
    // Every block the managers hand out comes from the C run-time heap.
    std::free(p);
  }
}

void* CAllocatorManager::AllocLocked(size_t size) {
  Thread::CCriticalLock lock(&m_Lock);
  if (!m_Initialized) {
    m_Initialized = true;
    m_DefaultAllocator.Initialize();
  }
  return m_DefaultAllocator.Alloc(size);
}

void CAllocatorManager::FreeLocked(void* p) {
  Thread::CCriticalLock lock(&m_Lock);
  m_DefaultAllocator.Free(p);
}

}  // namespace Marrowstone::Base::Allocator
