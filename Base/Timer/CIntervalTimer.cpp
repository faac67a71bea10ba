#include "Base/Timer/CIntervalTimer.h"

#include "Base/Thread/CCriticalLock.h"

namespace Marrowstone::Base::Timer {

namespace {
// The longest the timer thread sleeps when no timer is near; also how soon it sees a stop request.
constexpr int kIdleWait = 50;
// The sleep while some timer is due within the current wait.
constexpr int kNearWait = 1;
// Ids from this value on wrap to 1, so 0 (the refusal) is never an id.
constexpr DWORD kFirstInvalidId = 0xFFFFFFFEu;

DWORD SystemClock() { return timeGetTime(); }
}  // namespace

CIntervalTimer::CIntervalTimer() : m_LastId(1), m_Clock(&SystemClock) {
  Start(0);
  SetPriority(THREAD_PRIORITY_HIGHEST);
}

CIntervalTimer::~CIntervalTimer() {
  RemoveAllTimers();
  Stop();
  Thread::CCriticalLock lock(&m_Lock);
  for (Entry* entry : m_ActiveList) delete entry;
  for (Entry* entry : m_PendingList) delete entry;
  m_ActiveList.clear();
  m_PendingList.clear();
}

int CIntervalTimer::AddTimer(Template::function_callback* callback, DWORD firstDelay,
                             DWORD interval, int count) {
  if (callback == nullptr) return 0;
  // Without memory there is no timer, and the callback handed over goes as a removed timer's
  // would (the entry's handle destroys it when it cannot hold it).
  Entry* entry = new Entry(callback);
  if (entry == nullptr) {
    delete callback;
    return 0;
  }
  if (entry->m_Callback.get() == nullptr) {
    delete entry;
    return 0;
  }
  Thread::CCriticalLock lock(&m_Lock);
  // Unsigned arithmetic: ids past INT_MAX are negative ints and must not overflow.
  DWORD next = static_cast<DWORD>(m_LastId) + 1u;
  if (next >= kFirstInvalidId) next = 1;
  m_LastId = static_cast<int>(next);

  entry->m_Id = m_LastId;
  entry->m_FirstDelay = firstDelay;
  entry->m_Interval = interval;
  entry->m_Count = count;
  entry->m_ReferenceTime = Now();
  m_PendingList.push_back(entry);
  m_WakeEvent.Set();
  return entry->m_Id;
}

void CIntervalTimer::RemoveTimer(int id) {
  Thread::CCriticalLock lock(&m_Lock);
  for (std::list<Entry*>* entries : {&m_ActiveList, &m_PendingList}) {
    for (Entry* entry : *entries) {
      if (entry->m_Id == id) {
        entry->m_Active = false;
        break;
      }
    }
  }
  m_WakeEvent.Set();
}

void CIntervalTimer::RemoveAllTimers() {
  Thread::CCriticalLock lock(&m_Lock);
  for (Entry* entry : m_ActiveList) entry->m_Active = false;
  for (Entry* entry : m_PendingList) entry->m_Active = false;
  m_WakeEvent.Set();
}

void CIntervalTimer::PauseTimer(int id) {
  Thread::CCriticalLock lock(&m_Lock);
  for (std::list<Entry*>* entries : {&m_ActiveList, &m_PendingList}) {
    for (Entry* entry : *entries) {
      if (entry->m_Id == id && !entry->m_Paused) {
        entry->m_Paused = true;
        entry->m_PauseTime = Now();
        break;
      }
    }
  }
  m_WakeEvent.Set();
}

void CIntervalTimer::ResumeTimer(int id) {
  Thread::CCriticalLock lock(&m_Lock);
  for (std::list<Entry*>* entries : {&m_ActiveList, &m_PendingList}) {
    for (Entry* entry : *entries) {
      if (entry->m_Id == id && entry->m_Paused) {
        entry->m_Paused = false;
        // Shift the reference by the pause, so the progress made before it carries over.
        entry->m_ReferenceTime = Now() + (entry->m_ReferenceTime - entry->m_PauseTime);
      }
    }
  }
  m_WakeEvent.Set();
}

void CIntervalTimer::WaitTimerRemoved(int id) {
  for (;;) {
    {
      Thread::CCriticalLock lock(&m_Lock);
      if (!IsListedLocked(id)) return;
    }
    Sleep(0);
  }
}

bool CIntervalTimer::IsListedLocked(int id) const {
  for (const std::list<Entry*>* entries : {&m_ActiveList, &m_PendingList}) {
    for (const Entry* entry : *entries) {
      if (entry->m_Id == id) return true;
    }
  }
  return false;
}

void CIntervalTimer::SetLastIdForTesting(int lastId) {
  Thread::CCriticalLock lock(&m_Lock);
  m_LastId = lastId;
}

void CIntervalTimer::SetClockForTesting(Clock clock) {
  m_Clock.store(clock != nullptr ? clock : &SystemClock, std::memory_order_release);
  m_WakeEvent.Set();
}

bool CIntervalTimer::IsListedForTesting(int id) {
  Thread::CCriticalLock lock(&m_Lock);
  return IsListedLocked(id);
}

void CIntervalTimer::DeleteInactive(std::list<Entry*>& entries) {
  for (auto it = entries.begin(); it != entries.end();) {
    if ((*it)->m_Active) {
      ++it;
    } else {
      delete *it;
      it = entries.erase(it);
    }
  }
}

void CIntervalTimer::MergeLocked() {
  DeleteInactive(m_ActiveList);
  DeleteInactive(m_PendingList);
  m_ActiveList.splice(m_ActiveList.end(), m_PendingList);
}

void CIntervalTimer::ThreadProc() {
  while (IsRunning()) {
    int wait = kIdleWait;
    Thread::CCriticalLock lock(&m_Lock);
    MergeLocked();
    // Only this thread changes the active list's structure, so the walk survives the lock being
    // released around each callback.
    for (Entry* entry : m_ActiveList) {
      if (!entry->m_Active || entry->m_Paused) continue;
      const DWORD now = Now();
      const DWORD due = entry->m_Fired == 0 ? entry->m_FirstDelay : entry->m_Interval;
      const DWORD elapsed = now - entry->m_ReferenceTime;
      if (due > elapsed) {
        if (due - elapsed <= static_cast<DWORD>(wait)) wait = kNearWait;
        continue;
      }
      // The next firing counts from now, not from the due time.
      entry->m_ReferenceTime = now;
      Template::function_callback* callback = entry->m_Callback.get();
      lock.Leave();
      if (callback != nullptr) callback->Invoke();
      lock.Enter();
      ++entry->m_Fired;
      if (entry->m_Count != 0 && entry->m_Fired == entry->m_Count) {
        entry->m_Active = false;
        continue;
      }
      const LONG remaining = static_cast<LONG>(
          entry->m_Interval - (Now() - entry->m_ReferenceTime));
      if (remaining <= wait) wait = kNearWait;
    }
    MergeLocked();
    lock.Leave();
    m_WakeEvent.Wait(static_cast<DWORD>(wait));
  }
}

}  // namespace Marrowstone::Base::Timer
