// A per-thread object that the layer's frequent calls reuse, so that its storage (the capacity
// of its strings and vectors) serves every call of the thread. Internal to the layer.
//
// The layer is called from static destructors too, and those run after the main thread's
// per-thread objects are destroyed; a call then, or a second use while one is running, gets an
// object of its own instead.
#pragma once

#include <optional>

namespace Platform::Posix {

template <class T>
class ThreadScratch {
 public:
  ThreadScratch() : m_Slot(Slot()) {
    if (m_Slot && !m_Slot->busy) {
      m_Slot->busy = true;
      m_Value = &m_Slot->value;
    } else {
      m_Slot = nullptr;
      m_Value = &m_Own.emplace();
    }
  }
  ~ThreadScratch() {
    if (m_Slot) m_Slot->busy = false;
  }
  ThreadScratch(const ThreadScratch&) = delete;
  ThreadScratch& operator=(const ThreadScratch&) = delete;

  T& operator*() { return *m_Value; }
  T* operator->() { return m_Value; }

 private:
  struct Holder {
    ~Holder() { Gone() = true; }
    T value;
    bool busy = false;
  };
  // Set once the thread's holder is destroyed; a plain flag, valid for the thread's whole life.
  static bool& Gone() {
    thread_local bool gone = false;
    return gone;
  }
  static Holder* Slot() {
    if (Gone()) return nullptr;
    thread_local Holder holder;
    return &holder;
  }

  Holder* m_Slot;
  T* m_Value;
  std::optional<T> m_Own;
};

}  // namespace Platform::Posix
