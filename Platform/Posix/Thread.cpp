// Threads of the Win32 layer (contract: Win32Thread.h): detached pthreads behind kernel objects of
// the handle table.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "Platform/Posix/KernelObject.h"
#include "Platform/Posix/SyncInternal.h"
#include "Platform/Posix/Win32Sync.h"
#include "Platform/Posix/Win32Thread.h"

namespace Platform::Posix {
namespace {

const unsigned kLargestStack = 1u << 30;

bool ValidPriority(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      return false;
  }
}

class ThreadObject;
// The object of the calling thread when the layer created it; its thread keeps it alive.
thread_local ThreadObject* t_Self = nullptr;

// Thread objects by id, for OpenThread. An entry lives as long as its object, that is while the
// thread runs or a handle of it is open; a later thread with the same id replaces it.
class ThreadRegistry {
 public:
  static ThreadRegistry& Instance() {
    static ThreadRegistry* registry = new ThreadRegistry;  // used until the last thread ends
    return *registry;
  }
  void Add(DWORD id, const std::shared_ptr<ThreadObject>& object) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Threads[id] = Entry{object.get(), object};
  }
  void Remove(DWORD id, const ThreadObject* object) {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto found = m_Threads.find(id);
    if (found != m_Threads.end() && found->second.raw == object) m_Threads.erase(found);
  }
  std::shared_ptr<ThreadObject> Find(DWORD id) {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto found = m_Threads.find(id);
    return found == m_Threads.end() ? nullptr : found->second.object.lock();
  }

 private:
  struct Entry {
    const ThreadObject* raw;
    std::weak_ptr<ThreadObject> object;
  };
  std::mutex m_Lock;
  std::unordered_map<DWORD, Entry> m_Threads;
};

class ThreadObject final : public LocalWaitable {
 public:
  explicit ThreadObject(bool suspended) : m_SuspendCount(suspended ? 1 : 0) {}
  ~ThreadObject() override {
    if (m_Started) ThreadRegistry::Instance().Remove(m_Id, this);
  }

  // --- on the new thread ---
  // Publishes the thread's id to the creator, then waits until the suspend count is 0.
  void Begin(DWORD id) {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Id = id;
    m_Started = true;
    m_StateChanged.notify_all();
    WaitWhileSuspendedLocked(lock);
  }
  void SetExitCode(DWORD code) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_ExitCode = code;
  }
  void End() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Ended = true;
    WakeAllLocked();
  }

  // --- on the creator ---
  DWORD WaitStarted() {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_StateChanged.wait(lock, [this] { return m_Started; });
    return m_Id;
  }

  // --- anywhere ---
  DWORD Suspend() {
    std::unique_lock<std::mutex> lock(m_Lock);
    if (m_Ended) {
      SetLastError(ERROR_ACCESS_DENIED);
      return static_cast<DWORD>(-1);
    }
    const bool self = t_Self == this;
    if (!m_Held && !self) {
      SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
      return static_cast<DWORD>(-1);
    }
    if (m_SuspendCount >= MAXIMUM_SUSPEND_COUNT) {
      SetLastError(ERROR_SIGNAL_REFUSED);
      return static_cast<DWORD>(-1);
    }
    const DWORD before = m_SuspendCount++;
    if (self) WaitWhileSuspendedLocked(lock);
    return before;
  }
  DWORD Resume() {
    std::lock_guard<std::mutex> guard(m_Lock);
    const DWORD before = m_SuspendCount;
    if (m_SuspendCount > 0 && --m_SuspendCount == 0) m_StateChanged.notify_all();
    return before;
  }
  int Priority() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Priority;
  }
  void SetPriority(int priority) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Priority = priority;
  }
  DWORD ExitCode() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Ended ? m_ExitCode : STILL_ACTIVE;
  }

 protected:
  DWORD TryPassLocked() override { return m_Ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }

 private:
  void WaitWhileSuspendedLocked(std::unique_lock<std::mutex>& lock) {
    m_Held = true;
    m_StateChanged.wait(lock, [this] { return m_SuspendCount == 0; });
    m_Held = false;
  }

  std::condition_variable m_StateChanged;  // started, suspend count
  DWORD m_Id = 0;
  bool m_Started = false;
  bool m_Held = true;  // waiting for the suspend count to reach 0 (or not yet started)
  bool m_Ended = false;
  DWORD m_SuspendCount;
  DWORD m_ExitCode = STILL_ACTIVE;
  int m_Priority = THREAD_PRIORITY_NORMAL;
};

struct StartBlock {
  std::shared_ptr<ThreadObject> self;
  unsigned(__stdcall* start)(void*);
  void* argument;
};

// Ends the thread's object when the thread leaves its start routine, by return or by
// _endthreadex (whose unwinding runs this destructor).
class EndOfThread {
 public:
  explicit EndOfThread(ThreadObject* self) : m_Self(self) {}
  ~EndOfThread() {
    // Mutexes are abandoned before the handle is signalled, as on Windows.
    AbandonMutexesOfThread(GetCurrentThreadId());
    t_Self = nullptr;
    m_Self->End();
  }
  EndOfThread(const EndOfThread&) = delete;
  EndOfThread& operator=(const EndOfThread&) = delete;

 private:
  ThreadObject* m_Self;
};

void* ThreadMain(void* raw) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(raw));
  const std::shared_ptr<ThreadObject> self = std::move(block->self);
  const auto start = block->start;
  void* const argument = block->argument;
  block.reset();
  t_Self = self.get();
  const DWORD id = GetCurrentThreadId();
  ThreadRegistry::Instance().Add(id, self);
  self->Begin(id);
  EndOfThread end(self.get());
  self->SetExitCode(start(argument));
  return nullptr;
}

}  // namespace
}  // namespace Platform::Posix

using namespace Platform::Posix;

uintptr_t __cdecl _beginthreadex(void* security, unsigned stackSize,
                                 unsigned(__stdcall* start)(void*), void* argument,
                                 unsigned initFlag, unsigned* threadId) {
  if (!start) {
    errno = EINVAL;
    return 0;
  }
  const auto* attributes = static_cast<const SECURITY_ATTRIBUTES*>(security);
  if (attributes && (attributes->bInheritHandle || attributes->lpSecurityDescriptor)) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    errno = EINVAL;
    return 0;
  }
  if ((initFlag & ~(CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    errno = EINVAL;
    return 0;
  }
  if (stackSize > kLargestStack) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    errno = EINVAL;
    return 0;
  }
  auto self = std::make_shared<ThreadObject>((initFlag & CREATE_SUSPENDED) != 0);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) {
    const long page = sysconf(_SC_PAGESIZE);
    size_t size = (static_cast<size_t>(stackSize) + page - 1) / page * page;
    if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
    pthread_attr_setstacksize(&attr, size);
  }
  auto* block = new StartBlock{self, start, argument};
  pthread_t thread;
  const int error = pthread_create(&thread, &attr, ThreadMain, block);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    delete block;
    SetLastError(error == EAGAIN || error == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY
                                                   : Win32ErrorFromErrno(error));
    errno = EAGAIN;
    return 0;
  }
  const DWORD id = self->WaitStarted();
  HANDLE handle = AddHandle(std::move(self));
  if (threadId) *threadId = id;
  return reinterpret_cast<uintptr_t>(handle);
}

void __cdecl _endthreadex(unsigned exitCode) {
  if (t_Self) t_Self->SetExitCode(exitCode);
  pthread_exit(nullptr);
}

HANDLE WINAPI OpenThread(DWORD, BOOL inheritHandle, DWORD threadId) {
  if (inheritHandle) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  auto object = ThreadRegistry::Instance().Find(threadId);
  if (!object) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return AddHandle(std::move(object));
}

DWORD WINAPI SuspendThread(HANDLE thread) {
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object) return static_cast<DWORD>(-1);
  return object->Suspend();
}

DWORD WINAPI ResumeThread(HANDLE thread) {
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object) return static_cast<DWORD>(-1);
  return object->Resume();
}

int WINAPI GetThreadPriority(HANDLE thread) {
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object) return THREAD_PRIORITY_ERROR_RETURN;
  return object->Priority();
}

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object) return FALSE;
  if (!ValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  object->SetPriority(priority);
  return TRUE;
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = object->ExitCode();
  return TRUE;
}
