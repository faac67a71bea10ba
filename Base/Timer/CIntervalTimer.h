// Interval timer: one high-priority thread that fires the callbacks of all its timers.
#pragma once

#include <atomic>
#include <list>

#include "Base/Template/function_callback_obj.h"
#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/CEvent.h"
#include "Base/Thread/CThread.h"
#include "Base/Timer/IIntervalTimer.h"

namespace Marrowstone::Base::Timer {

// New timers go to a pending list that only the timer thread merges into the active list; the
// other operations only change flags of entries. So the timer thread can release its lock while
// a callback runs without its place in the active list going stale.
class CIntervalTimer : public IIntervalTimer, public Thread::CThread {
 public:
  // Starts the timer thread at once, at the highest thread priority.
  CIntervalTimer();
  ~CIntervalTimer() override;
  CIntervalTimer(const CIntervalTimer&) = delete;
  CIntervalTimer& operator=(const CIntervalTimer&) = delete;

  int AddTimer(Template::function_callback* callback, DWORD firstDelay, DWORD interval,
               int count) override;
  void RemoveTimer(int id) override;
  void RemoveAllTimers() override;
  void PauseTimer(int id) override;
  void ResumeTimer(int id) override;
  void WaitTimerRemoved(int id) override;

  // Test seam: the id handed out last, so that the next AddTimer gives lastId + 1 (or wraps).
  void SetLastIdForTesting(int lastId);

  // Test seam: the millisecond clock the timer reads (timeGetTime by default; null restores it),
  // so that tests move time on instead of waiting for it. The timer thread reads it at its next
  // pass; adding or changing a timer starts one.
  using Clock = DWORD (*)();
  void SetClockForTesting(Clock clock);
  // Test seam: whether a timer of this id is still listed (removed entries go at the next pass).
  bool IsListedForTesting(int id);

 protected:
  void ThreadProc() override;

 private:
  struct Entry {
    bool m_Active = true;
    int m_Id = 0;
    Template::function_callback_obj<void> m_Callback;
    DWORD m_FirstDelay = 0;
    DWORD m_Interval = 0;
    int m_Count = 0;
    DWORD m_ReferenceTime = 0;
    int m_Fired = 0;
    bool m_Paused = false;
    DWORD m_PauseTime = 0;

    explicit Entry(Template::function_callback* callback) : m_Callback(callback) {}
  };

  DWORD Now() const { return m_Clock.load(std::memory_order_acquire)(); }
  bool IsListedLocked(int id) const;

  // Deletes removed entries and moves the pending ones behind the active ones. Lock held.
  void MergeLocked();
  static void DeleteInactive(std::list<Entry*>& entries);

  std::list<Entry*> m_ActiveList;
  std::list<Entry*> m_PendingList;
  int m_LastId;
  std::atomic<Clock> m_Clock;
  Thread::CEvent m_WakeEvent;
  Thread::CCriticalSection m_Lock;
};

}  // namespace Marrowstone::Base::Timer
