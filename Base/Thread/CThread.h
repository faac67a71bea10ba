// The framework's thread: owns at most one operating-system thread, runs ThreadProc (or a stored
// callback) on it, asks it to stop and waits for it.
#pragma once

#include <atomic>

#include "Base/Template/function_callback.h"
#include "Base/Template/function_callback_obj.h"
#include "Base/Thread/CCriticalLock.h"
#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/CEvent.h"
#include "Base/Thread/CEventManual.h"
#include "Base/Thread/IThread.h"

namespace Marrowstone::Base::Thread {

// A thread registers with the thread manager before Start returns and unregisters as it ends.
// A body that loops tests IsRunning() on every pass and returns once it is false; it may pause
// with WaitForStop(); a body that blocks on objects of its own overrides OnRequestStop() to wake
// itself. The destructor does not stop the thread: a subclass whose thread may run calls Stop()
// in its own destructor, because the thread calls the subclass's virtual operations.
class CThread : public IThread {
 public:
  // Idle: no thread, id 0xFFFFFFFF.
  CThread();
  // Closes the handle of an ended thread that was never joined; does not stop or wait.
  ~CThread() override;
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Runs on the thread when there is no stored callback; returns at once here.
  void ThreadProc() override;
  // Stops and joins an earlier thread first (also one that another caller is joining), then
  // starts a new one with a 1 MiB stack; with a priority other than 0 it is created suspended,
  // given the priority (a refused level is ignored) and resumed. Returns once the new thread has
  // registered. Concurrent calls take turns: each joins the thread of the one before. On failure
  // to create: false, id 0. Called by the object's thread while another caller joins it: false,
  // nothing started (that caller waits for this thread to end).
  bool Start(int priority) override;
  // From another thread: RequestStop(), then waits without time-out for the thread to end (also
  // when another caller is already joining it) and closes its handle; the lock is not held while
  // waiting. From the object's own thread it only requests the stop.
  void Stop() override;
  // Running flag false, stop event set, OnRequestStop(). Does not wait.
  void RequestStop() override;
  DWORD Suspend() override;
  DWORD Resume() override;
  bool IsRunning() override;
  int GetPriority() override;
  bool SetPriority(int priority) override;
  DWORD GetThreadId() override;
  // Only on the object's own thread and for a non-zero time; returns at once elsewhere.
  void WaitForStop(DWORD milliseconds) override;

  // Called by RequestStop; a body that waits on objects of its own wakes itself here.
  virtual void OnRequestStop();
  // Takes ownership of `callback` (null clears it) and starts as Start(priority) does; the
  // callback runs instead of ThreadProc. The callback is replaced once no earlier thread runs.
  virtual bool Start(Template::function_callback* callback, int priority);
  // Takes ownership of `callback` (null clears it) without starting.
  virtual void SetCallback(Template::function_callback* callback);

 private:
  static unsigned __stdcall ThreadEntry(void* self);
  // Stores `callback` in a handle of its own (m_Lock held).
  void ReplaceCallback(Template::function_callback* callback);
  // RequestStop(), then waits until no thread of this object runs but the caller's own: joins the
  // current thread (asking again any thread started meanwhile) or waits for another caller's
  // join, leaving the lock while it waits. `lock` holds m_Lock exactly once. False when the
  // caller is the thread that another caller is joining.
  bool JoinLocked(CCriticalLock& lock);

  HANDLE m_hThread;
  std::atomic<DWORD> m_ThreadId;
  std::atomic<bool> m_Running;
  CEvent m_StartEvent;
  CEventManual m_StopEvent;
  Template::function_callback_obj<void> m_Callback;
  CCriticalSection m_Lock;
  // The id of the thread being joined outside the lock (0xFFFFFFFF when none); m_Joined is reset
  // while that join runs, so that other callers can wait for it.
  DWORD m_JoiningId;
  CEventManual m_Joined;
};

}  // namespace Marrowstone::Base::Thread
