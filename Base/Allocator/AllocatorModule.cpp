#include "Base/Allocator/AllocatorModule.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Base/Allocator/CAllocatorManager.h"

namespace Marrowstone::Base::Allocator {

namespace {

// Atomic (not locked) so that a helper thread that is still finishing while the process exits
// does not race with the exit hook; all of them are constant-initialised, so they are valid before
// any static constructor runs.
std::atomic<CAllocatorManager*> g_Manager{nullptr};
std::atomic<bool> g_Creating{false};
std::atomic<bool> g_Destroying{false};
std::atomic<int> g_ModuleCounter{0};
std::atomic<unsigned long> g_ManagersBuilt{0};

void DestroyManager() {
  CAllocatorManager* manager = g_Manager.load();
  if (!manager) return;
  g_Destroying = true;
  manager->~CAllocatorManager();
  std::free(manager);
  g_Manager = nullptr;
  g_Destroying = false;
}

void* AllocateForNew(size_t size) {
  // The manager's own construction and destruction are served by the C run-time heap, which every
  // manager's blocks come from anyway.
  if (g_Creating || g_Destroying) return std::malloc(size);
  return CAllocatorManager::Alloc(size);
}

void ReleaseForDelete(void* p) {
  if (g_Destroying) {
    std::free(p);
    return;
  }
  CAllocatorManager::Free(p);
  if (g_ModuleCounter == 0) DestroyManager();
}

// Over-aligned blocks: a block from the manager with room to move the address up to the alignment;
// the block's own address is kept just in front of the address handed out.
void* AllocateAligned(size_t size, std::align_val_t alignment) {
  size_t align = static_cast<size_t>(alignment);
  if (align < sizeof(void*)) align = sizeof(void*);
  if (size > SIZE_MAX - align - sizeof(void*)) return nullptr;
  void* block = AllocateForNew(size + align + sizeof(void*) - 1);
  if (!block) return nullptr;
  unsigned char* aligned = static_cast<unsigned char*>(block) + sizeof(void*);
  const size_t skew = reinterpret_cast<uintptr_t>(aligned) & (align - 1);
  if (skew) aligned += align - skew;
  std::memcpy(aligned - sizeof(void*), &block, sizeof block);
  return aligned;
}

void ReleaseAligned(void* p) {
  void* block = nullptr;
  if (p) std::memcpy(&block, static_cast<unsigned char*>(p) - sizeof(void*), sizeof block);
  ReleaseForDelete(block);
}

// This program module: attached before the other static objects of the executable are built, so
// that its exit hook runs after their destructors.
void ModuleExitHook() { DetachModule(); }

struct ModuleRegistration {
  ModuleRegistration() {
    AttachModule();
    std::atexit(&ModuleExitHook);
  }
};
__attribute__((init_priority(101))) ModuleRegistration g_ThisModule;

}  // namespace

CAllocatorManager* AcquireManager() {
  if (g_Creating || g_Destroying) return nullptr;
  CAllocatorManager* manager = g_Manager.load();
  if (!manager) {
    g_Creating = true;
    // Allocations made while the manager is being built are served by malloc (see operator new).
    if (void* memory = std::malloc(sizeof(CAllocatorManager))) {
      manager = new (memory) CAllocatorManager;
      g_Manager = manager;
      ++g_ManagersBuilt;
    }
    g_Creating = false;
  }
  return manager;
}

CAllocatorManager* ManagerInService() { return g_Destroying ? nullptr : g_Manager.load(); }

CAllocatorManager* CurrentManager() { return g_Manager; }

unsigned long ManagersBuilt() { return g_ManagersBuilt; }

int ModuleCounter() { return g_ModuleCounter; }

void AttachModule() { ++g_ModuleCounter; }

void DetachModule() {
  --g_ModuleCounter;
  ::operator delete(nullptr);
}

}  // namespace Marrowstone::Base::Allocator

// Referenced by the framework's link options, so that every executable takes this object, and
// with it the operators below, from the library (the C++ run-time and the sanitizers define
// operator new and delete too).
extern "C" {
extern const int MsAllocatorModuleAnchor;
const int MsAllocatorModuleAnchor = 0;
}

using namespace Marrowstone::Base::Allocator;

void* operator new(size_t size) { return AllocateForNew(size); }
void* operator new[](size_t size) { return AllocateForNew(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateForNew(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateForNew(size); }
void operator delete(void* p) noexcept { ReleaseForDelete(p); }
void operator delete[](void* p) noexcept { ReleaseForDelete(p); }
void operator delete(void* p, size_t) noexcept { ReleaseForDelete(p); }
void operator delete[](void* p, size_t) noexcept { ReleaseForDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ReleaseForDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ReleaseForDelete(p); }

void* operator new(size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  ReleaseAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  ReleaseAligned(p);
}
