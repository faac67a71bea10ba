// One value of type T per thread, keyed by the Win32 thread id.
#pragma once

#include <vector>

#include "Base/Thread/CCriticalLock.h"
#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/ThreadLocalBase.h"
#include "Base/Thread/ThreadLocalManager.h"
#include "Platform/Win32.h"

namespace Marrowstone::Base::Thread {

// Registers with the thread-local manager when constructed. A thread id reused by a later thread
// finds the value its predecessor left unless that value was released.
template <class T>
class ThreadLocal : public ThreadLocalBase {
 public:
  ThreadLocal() : m_StartupInstance(false) {
    if (ThreadLocalManager* manager = ThreadLocalManager::GetInstance()) manager->Register(this);
  }
  // Releases every value; unregisters unless it is a start-up instance.
  ~ThreadLocal() override {
    ThreadLocal::ReleaseAll();
    if (!m_StartupInstance) {
      if (ThreadLocalManager* manager = ThreadLocalManager::GetInstance()) {
        CCriticalLock lock(manager->GetLock());
        manager->Unregister(this);
      }
    }
  }
  ThreadLocal(const ThreadLocal&) = delete;
  ThreadLocal& operator=(const ThreadLocal&) = delete;

  // The calling thread's value, or null when it has none.
  T* Get() {
    CCriticalLock lock(&m_Lock);
    return Find(GetCurrentThreadId());
  }
  // Overwrites the calling thread's value, or stores a copy as its new value. When there is no
  // memory for a new value the thread keeps having none (Get answers null).
  void Set(const T& value) {
    CCriticalLock lock(&m_Lock);
    const DWORD thread = GetCurrentThreadId();
    if (T* existing = Find(thread)) {
      *existing = value;
    } else if (T* copy = new T(value)) {
      m_Values.push_back(Entry{thread, copy});
    }
  }
  void ReleaseCurrentThread() override {
    CCriticalLock lock(&m_Lock);
    const DWORD thread = GetCurrentThreadId();
    for (auto entry = m_Values.begin(); entry != m_Values.end(); ++entry) {
      if (entry->thread == thread) {
        delete entry->value;
        m_Values.erase(entry);
        return;
      }
    }
  }
  void ReleaseAll() override {
    CCriticalLock lock(&m_Lock);
    for (Entry& entry : m_Values) delete entry.value;
    m_Values.clear();
  }
  void SetStartupInstance(bool value) override {
    CCriticalLock lock(&m_Lock);
    m_StartupInstance = value;
  }

 private:
  struct Entry {
    DWORD thread;
    T* value;
  };

  T* Find(DWORD thread) {
    for (Entry& entry : m_Values) {
      if (entry.thread == thread) return entry.value;
    }
    return nullptr;
  }

  std::vector<Entry> m_Values;
  bool m_StartupInstance;
  CCriticalSection m_Lock;
};

}  // namespace Marrowstone::Base::Thread
