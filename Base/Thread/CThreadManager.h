// The process's thread manager: every CThread registers here while its thread runs.
#pragma once

#include <list>

#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/CEvent.h"
#include "Base/Thread/CEventManual.h"
#include "Base/Thread/IThreadManager.h"

namespace Marrowstone::Base::Thread {

class CThreadManager : public IThreadManager {
 public:
  // The process's instance, created on first use (null after its destruction at exit).
  static CThreadManager* GetInstance();

  // A manager of its own (the process's one comes from GetInstance).
  CThreadManager();
  // Registered threads are not touched.
  ~CThreadManager() override;
  CThreadManager(const CThreadManager&) = delete;
  CThreadManager& operator=(const CThreadManager&) = delete;

  // Only the first call does anything: it requests the stop of every listed thread, waits for a
  // change of the list, and repeats until the list is empty or holds only the calling thread.
  // The wait has no time-out: a thread that never tests its running flag blocks it for ever.
  bool StopAll() override;
  void WaitAll() override;
  // Appends (the same thread may be listed twice if registered twice).
  void Register(IThread* thread) override;
  // Removes the first entry equal to `thread`, if any.
  void Unregister(IThread* thread) override;

 private:
  std::list<IThread*> m_Threads;
  CEvent m_StopWake;
  // Manual: every WaitAll caller must see the list become empty, not just one of them.
  CEventManual m_WaitWake;
  CCriticalSection m_ListLock;
  bool m_StopAllDone;
  CCriticalSection m_FlagLock;
};

}  // namespace Marrowstone::Base::Thread
