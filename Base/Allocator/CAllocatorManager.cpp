#include "Base/Allocator/CAllocatorManager.h"

#include <atomic>
#include <cstdlib>

#include "Base/Allocator/AllocatorModule.h"
#include "Base/Thread/CCriticalLock.h"
#include "Platform/Win32.h"

namespace Marrowstone::Base::Allocator {

namespace {

// The failing-allocation seam: the thread it applies to (0: none) and its counters, which only
// that thread changes.
std::atomic<DWORD> g_FailingThread{0};
unsigned g_SkipBeforeFailing = 0;
unsigned g_AllocationsToFail = 0;

bool FailsForTesting() {
  if (g_FailingThread.load(std::memory_order_relaxed) == 0) return false;
  if (g_FailingThread.load(std::memory_order_acquire) != GetCurrentThreadId()) return false;
  if (g_SkipBeforeFailing > 0) {
    --g_SkipBeforeFailing;
    return false;
  }
  if (g_AllocationsToFail == 0) return false;
  --g_AllocationsToFail;
  return true;
}

}  // namespace

void CAllocatorManager::FailAllocationsForTesting(unsigned skip, unsigned count) {
  g_FailingThread.store(0, std::memory_order_release);
  g_SkipBeforeFailing = skip;
  g_AllocationsToFail = count;
  if (count > 0) g_FailingThread.store(GetCurrentThreadId(), std::memory_order_release);
}

CAllocatorManager::CAllocatorManager() : m_Initialized(false) {}

CAllocatorManager::~CAllocatorManager() = default;

void* CAllocatorManager::Alloc(size_t size) {
  if (FailsForTesting()) return nullptr;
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
