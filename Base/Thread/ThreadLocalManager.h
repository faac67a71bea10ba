// The process's registry of thread-local values.
#pragma once

#include <vector>

#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/ThreadLocalBase.h"

namespace Marrowstone::Base::Thread {

template <class T>
class CSingleton;

// Created on first use; its construction registers OnStartup with the application initializer's
// initialize list, so the thread-locals that exist when the framework starts are marked as
// start-up instances.
class ThreadLocalManager {
 public:
  static ThreadLocalManager* GetInstance();
  virtual ~ThreadLocalManager();
  ThreadLocalManager(const ThreadLocalManager&) = delete;
  ThreadLocalManager& operator=(const ThreadLocalManager&) = delete;

  void Register(ThreadLocalBase* local);
  // Removes every entry equal to `local`. The caller holds GetLock() (taking it again here is
  // harmless: the section is re-entrant).
  void Unregister(ThreadLocalBase* local);
  // Marks every registered thread-local as a start-up instance.
  void OnStartup();
  ICriticalSection* GetLock() { return &m_Lock; }

 private:
  friend class CSingleton<ThreadLocalManager>;
  ThreadLocalManager();

  std::vector<ThreadLocalBase*> m_Locals;
  CCriticalSection m_Lock;
};

}  // namespace Marrowstone::Base::Thread
