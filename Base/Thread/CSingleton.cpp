#include "Base/Thread/CSingleton.h"

namespace Marrowstone::Base::Thread::SingletonDetail {

namespace {

alignas(CCriticalSection) unsigned char g_GuardStorage[sizeof(CCriticalSection)];
std::atomic<CCriticalSection*> g_Guard{nullptr};

void DestroyGuard() {
  CCriticalSection* guard = g_Guard.exchange(nullptr, std::memory_order_acq_rel);
  if (guard) guard->~CCriticalSection();
}

}  // namespace

CCriticalSection* GuardSection() {
  // A function-local static is created once even when threads race to it; its initialiser
  // registers the destruction at exit, before any singleton can register its own.
  static const bool created = [] {
    g_Guard.store(new (static_cast<void*>(g_GuardStorage)) CCriticalSection,
                  std::memory_order_release);
    std::atexit(&DestroyGuard);
    return true;
  }();
  static_cast<void>(created);
  return g_Guard.load(std::memory_order_acquire);
}

}  // namespace Marrowstone::Base::Thread::SingletonDetail
