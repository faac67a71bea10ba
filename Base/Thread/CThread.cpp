#include "Base/Thread/CThread.h"

#include <optional>

#include "Base/Thread/CCriticalLock.h"
#include "Base/Thread/CThreadManager.h"

namespace Marrowstone::Base::Thread {

namespace {
const DWORD kNoThread = 0xFFFFFFFF;
const unsigned kStackSize = 0x100000;
}  // namespace

CThread::CThread()
    : m_hThread(nullptr), m_ThreadId(kNoThread), m_Running(false), m_JoiningId(kNoThread) {}

CThread::~CThread() {
  // An ended thread that nobody joined still has its handle.
  if (m_hThread) CloseHandle(m_hThread);
}

void CThread::ThreadProc() {}

void CThread::OnRequestStop() {}

bool CThread::Start(int priority) {
  CCriticalLock lock(&m_Lock);
  if (!JoinLocked(lock)) return false;
  if (m_hThread) {
    // Called from the earlier thread itself, which goes on running and cannot be joined: only its
    // handle, which nothing could reach any more, is closed.
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  m_StartEvent.Reset();
  m_StopEvent.Reset();
  m_Running = true;
  unsigned id = 0;
  const unsigned flags = priority == THREAD_PRIORITY_NORMAL ? 0 : CREATE_SUSPENDED;
  HANDLE thread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, kStackSize, &CThread::ThreadEntry, this, flags, &id));
  if (!thread) {
    m_ThreadId = 0;
    m_Running = false;  // no thread runs: IsRunning must not say otherwise
    return false;
  }
  m_hThread = thread;
  m_ThreadId = id;
  if (flags == CREATE_SUSPENDED) {
    SetPriority(priority);
    Resume();
  }
  m_StartEvent.Wait(INFINITE);
  return true;
}

bool CThread::Start(Template::function_callback* callback, int priority) {
  CCriticalLock lock(&m_Lock);
  // Join first, so that the callback is replaced only once no earlier thread runs; the lock is
  // then held throughout, so Start(priority) below finds nothing left to join.
  const bool joined = JoinLocked(lock);
  ReplaceCallback(callback);
  return joined && Start(priority);
}

void CThread::SetCallback(Template::function_callback* callback) {
  CCriticalLock lock(&m_Lock);
  ReplaceCallback(callback);
}

void CThread::ReplaceCallback(Template::function_callback* callback) {
  // A fresh handle, not Assign: a running thread holds the old handle and so keeps the callback
  // it is calling alive until it is done with it. (Called with m_Lock held: the handles' count
  // is changed under that lock only.)
  m_Callback = Template::function_callback_obj<void>(callback);
}

void CThread::Stop() {
  CCriticalLock lock(&m_Lock);
  JoinLocked(lock);
}

bool CThread::JoinLocked(CCriticalLock& lock) {
  const DWORD caller = GetCurrentThreadId();
  RequestStop();
  bool requested = true;
  for (;;) {
    if (m_hThread && m_ThreadId != caller) {
      // A thread started while the lock was left has not been asked yet.
      if (!requested) RequestStop();
      HANDLE thread = m_hThread;
      m_JoiningId = m_ThreadId;
      m_hThread = nullptr;
      m_ThreadId = kNoThread;
      m_Joined.Reset();
      lock.Leave();
      WaitForSingleObject(thread, INFINITE);
      lock.Enter();
      CloseHandle(thread);
      m_JoiningId = kNoThread;
      m_Joined.Set();
    } else if (m_JoiningId != kNoThread) {
      // The thread is ending; another caller joins it. Its end is awaited here too, unless the
      // caller is that very thread.
      if (m_JoiningId == caller) return false;
      lock.Leave();
      m_Joined.Wait(INFINITE);
      lock.Enter();
    } else {
      return true;
    }
    requested = false;
  }
}

void CThread::RequestStop() {
  m_Running = false;
  m_StopEvent.Set();
  OnRequestStop();
}

DWORD CThread::Suspend() {
  CCriticalLock lock(&m_Lock);
  return m_hThread ? SuspendThread(m_hThread) : 0;
}

DWORD CThread::Resume() {
  CCriticalLock lock(&m_Lock);
  return m_hThread ? ResumeThread(m_hThread) : 0;
}

bool CThread::IsRunning() { return m_Running; }

int CThread::GetPriority() {
  CCriticalLock lock(&m_Lock);
  return m_hThread ? GetThreadPriority(m_hThread) : 0;
}

bool CThread::SetPriority(int priority) {
  CCriticalLock lock(&m_Lock);
  return m_hThread && SetThreadPriority(m_hThread, priority);
}

DWORD CThread::GetThreadId() { return m_ThreadId; }

void CThread::WaitForStop(DWORD milliseconds) {
  if (milliseconds != 0 && GetCurrentThreadId() == m_ThreadId) m_StopEvent.Wait(milliseconds);
}

unsigned __stdcall CThread::ThreadEntry(void* argument) {
  CThread* self = static_cast<CThread*>(argument);
  // The creator writes the id when _beginthreadex returns, which may be after the body has
  // begun; the body's own id checks need it now.
  self->m_ThreadId = GetCurrentThreadId();
  IThreadManager* manager = CThreadManager::GetInstance();
  if (manager) manager->Register(self);
  self->m_StartEvent.Set();

  // A handle of its own keeps the callback alive while it runs, even if it is replaced meanwhile.
  // It lives on this stack (copied and released under the lock, which guards the handles' count),
  // so the entry allocates nothing and cannot fail before the body runs.
  std::optional<Template::function_callback_obj<void>> held;
  {
    CCriticalLock lock(&self->m_Lock);
    held.emplace(self->m_Callback);
  }
  if (Template::function_callback* callback = held->get()) {
    callback->Invoke();
  } else {
    self->ThreadProc();
  }
  {
    CCriticalLock lock(&self->m_Lock);
    held.reset();
  }

  self->RequestStop();
  if (manager) manager->Unregister(self);
  _endthreadex(0);
  return 0;
}

}  // namespace Marrowstone::Base::Thread
