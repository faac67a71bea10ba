/*
 * Keeps the process's list of thread-local values under one re-entrant lock. CSingleton supplies
 * the single instance, and constructing it appends OnStartup to the initialize list. When the
 * application initializer runs that list, each thread-local registered so far is marked as a
 * start-up instance, so its destructor later skips Unregister.
 */
#include "Base/Thread/ThreadLocalManager.h"

#include <algorithm>

#include "Base/Template/function_callback_vm0.h"
#include "Base/Thread/CCriticalLock.h"
#include "Base/Thread/CSingleton.h"
#include "Base/Thread/StartupCallbacks.h"

namespace Marrowstone::Base::Thread {

ThreadLocalManager* ThreadLocalManager::GetInstance() {
  return CSingleton<ThreadLocalManager>::GetInstance();
}

ThreadLocalManager::ThreadLocalManager() {
  // Joins the application initializer's initialize list.
  AppendInitializeCallback(new Template::function_callback_vm0<ThreadLocalManager>(
      this, &ThreadLocalManager::OnStartup));
}

ThreadLocalManager::~ThreadLocalManager() = default;

void ThreadLocalManager::Register(ThreadLocalBase* local) {
  CCriticalLock lock(&m_Lock);
  m_Locals.push_back(local);
}

void ThreadLocalManager::Unregister(ThreadLocalBase* local) {
  CCriticalLock lock(&m_Lock);
  // Erase-remove drops every copy of the pointer; a pointer that is not listed leaves the list
  // unchanged.
  m_Locals.erase(std::remove(m_Locals.begin(), m_Locals.end(), local), m_Locals.end());
}

void ThreadLocalManager::OnStartup() {
  CCriticalLock lock(&m_Lock);
  for (ThreadLocalBase* local : m_Locals) local->SetStartupInstance(true);
}

}  // namespace Marrowstone::Base::Thread
