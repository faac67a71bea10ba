/*
 * Keeps a list of registered threads under m_ListLock. Register and Unregister edit the list and
 * signal both wake events. StopAll and WaitAll sleep on those events with the lock left, then
 * check the list again.
 */
#include "Base/Thread/CThreadManager.h"

#include <algorithm>

#include "Base/Thread/CCriticalLock.h"
#include "Base/Thread/CSingleton.h"

namespace Marrowstone::Base::Thread {

CThreadManager* CThreadManager::GetInstance() {
  return CSingleton<CThreadManager>::GetInstance();
}

CThreadManager::CThreadManager() : m_StopAllDone(false) {
  m_StopWake.Reset();
  m_WaitWake.Reset();
}

CThreadManager::~CThreadManager() = default;

bool CThreadManager::StopAll() {
  {
    CCriticalLock lock(&m_FlagLock);
    // The flag is read and set in one locked step, so two concurrent callers can never both go on.
    const bool done = m_StopAllDone;
    m_StopAllDone = true;
    if (done) return false;
  }
  CCriticalLock lock(&m_ListLock);
  for (;;) {
    if (m_Threads.empty()) break;
    // An entry carrying the caller's own id stays listed while the caller waits here, so waiting
    // for it would never end.
    if (m_Threads.size() == 1 && m_Threads.front()->GetThreadId() == GetCurrentThreadId()) break;
    for (IThread* thread : m_Threads) thread->RequestStop();
    lock.Leave();
    m_StopWake.Wait(INFINITE);
    lock.Enter();
  }
  return true;
}

void CThreadManager::WaitAll() {
  CCriticalLock lock(&m_ListLock);
  while (!m_Threads.empty()) {
    // Reset under the lock: a change after this check sets it again and wakes every waiter.
    m_WaitWake.Reset();
    lock.Leave();
    m_WaitWake.Wait(INFINITE);
    lock.Enter();
  }
}

void CThreadManager::Register(IThread* thread) {
  CCriticalLock lock(&m_ListLock);
  m_Threads.push_back(thread);
  m_StopWake.Set();
  m_WaitWake.Set();
}

void CThreadManager::Unregister(IThread* thread) {
  CCriticalLock lock(&m_ListLock);
  auto found = std::find(m_Threads.begin(), m_Threads.end(), thread);
  if (found != m_Threads.end()) m_Threads.erase(found);
  m_StopWake.Set();
  m_WaitWake.Set();
}

}  // namespace Marrowstone::Base::Thread
