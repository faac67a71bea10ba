// The framework's process-wide objects: created on first use, destroyed at process exit.
//
//   class CThings {
//    public:
//     static CThings* GetInstance() { return CSingleton<CThings>::GetInstance(); }
//    private:
//     CThings();
//     friend class CSingleton<CThings>;
//   };
//
// Creation: a process-wide guard section (itself created on first use) is entered; under it the
// singleton's own creation section is made on first use; the guard is left; the creation section
// is entered and, if there is no instance yet, the instance is constructed in static storage and
// its destruction is registered to run at exit. Instances are therefore destroyed in reverse
// order of their creation, after the entry point has returned. Nothing here allocates, so the
// allocators may be singletons too.
//
// GetInstance answers null after the instance was destroyed at exit, and on the constructing
// thread while the instance's own constructor runs (so such a call cannot construct it twice).
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

#include "Base/Thread/CCriticalSection.h"

namespace Marrowstone::Base::Thread {

namespace SingletonDetail {
// The guard section of every singleton's creation; null once destroyed at exit.
CCriticalSection* GuardSection();
}  // namespace SingletonDetail

template <class T>
class CSingleton {
 public:
  static T* GetInstance() {
    if (T* instance = s_Instance.load(std::memory_order_acquire)) return instance;
    CCriticalSection* section = CreationSection();
    if (!section) return nullptr;
    section->Enter();
    T* instance = s_Instance.load(std::memory_order_relaxed);
    if (!instance && !s_Destroyed && !s_Constructing) {
      s_Constructing = true;
      instance = new (static_cast<void*>(s_Storage)) T;
      s_Constructing = false;
      std::atexit(&DestroyInstance);
      s_Instance.store(instance, std::memory_order_release);
    }
    section->Leave();
    return instance;
  }

 private:
  static CCriticalSection* CreationSection() {
    if (CCriticalSection* section = s_Section.load(std::memory_order_acquire)) return section;
    CCriticalSection* guard = SingletonDetail::GuardSection();
    if (!guard) return nullptr;
    guard->Enter();
    CCriticalSection* section = s_Section.load(std::memory_order_relaxed);
    if (!section && !s_SectionDestroyed) {
      section = new (static_cast<void*>(s_SectionStorage)) CCriticalSection;
      std::atexit(&DestroySection);
      s_Section.store(section, std::memory_order_release);
    }
    guard->Leave();
    return section;
  }

  static void DestroyInstance() {
    CCriticalSection* section = s_Section.load(std::memory_order_acquire);
    if (section) section->Enter();
    T* instance = s_Instance.exchange(nullptr, std::memory_order_acq_rel);
    s_Destroyed = true;
    if (section) section->Leave();
    if (instance) instance->~T();
  }

  static void DestroySection() {
    CCriticalSection* section = s_Section.exchange(nullptr, std::memory_order_acq_rel);
    s_SectionDestroyed = true;
    if (section) section->~CCriticalSection();
  }

  alignas(T) static inline unsigned char s_Storage[sizeof(T)];
  alignas(CCriticalSection) static inline unsigned char s_SectionStorage[sizeof(CCriticalSection)];
  static inline std::atomic<T*> s_Instance{nullptr};
  static inline std::atomic<CCriticalSection*> s_Section{nullptr};
  static inline bool s_Constructing = false;
  static inline bool s_Destroyed = false;
  static inline bool s_SectionDestroyed = false;
};

}  // namespace Marrowstone::Base::Thread
