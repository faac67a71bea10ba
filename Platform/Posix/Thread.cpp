// Threads of the Win32 layer (contract: Win32Thread.h): pthreads behind kernel objects of the
// handle table. A wait on a thread passes only once the pthread has been joined, so that nothing
// of the thread (its thread-local destructors, its release of its own object) runs any more.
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
    // Nobody waited for the thread: it gives its resources back by itself when it ends (this may
    // run on the thread itself, as it lets go of its object).
    if (m_HasThread && !m_Joined) pthread_detach(m_Thread);
  }

  // --- on the creator ---
  void SetThread(pthread_t thread) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Thread = thread;
    m_HasThread = true;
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
  // After the thread's start routine and its thread-local destructors: what is left of the
  // thread is short, and a waiter may now join it.
  void Finish() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Finished = true;
    m_StateChanged.notify_all();
  }

  DWORD WaitStarted() {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_StateChanged.wait(lock, [this] { return m_Started; });
    return m_Id;
  }

  // --- anywhere ---
  DWORD Suspend() {
    std::unique_lock<std::mutex> lock(m_Lock);
    if (m_Finished) {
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
  // STILL_ACTIVE until the thread has ended as a wait sees it.
  DWORD ExitCode() {
    std::unique_lock<std::mutex> lock(m_Lock);
    if (!m_Finished) return STILL_ACTIVE;
    while (!m_Joined) JoinLocked(lock);
    return m_ExitCode;
  }

  DWORD Wait(DWORD milliseconds) override {
    const Deadline deadline(milliseconds);
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
      if (m_Joined) return WAIT_OBJECT_0;
      if (m_Finished) {
        JoinLocked(lock);  // short, so not bound by the time-out
      } else if (deadline.Infinite()) {
        m_StateChanged.wait(lock);
      } else if (m_StateChanged.wait_until(lock, deadline.When()) == std::cv_status::timeout &&
                 !m_Finished) {
        return WAIT_TIMEOUT;
      }
    }
  }

 protected:
  DWORD TryPassLocked() override { return m_Joined ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }

 private:
  // Called once the thread has finished: one caller joins it (without the lock), others wait for
  // that join. Returns with the lock held.
  void JoinLocked(std::unique_lock<std::mutex>& lock) {
    if (m_Joining) {
      m_StateChanged.wait(lock, [this] { return !m_Joining; });
      return;
    }
    m_Joining = true;
    lock.unlock();
    pthread_join(m_Thread, nullptr);
    lock.lock();
    m_Joining = false;
    m_Joined = true;
    m_StateChanged.notify_all();
  }

  void WaitWhileSuspendedLocked(std::unique_lock<std::mutex>& lock) {
    m_Held = true;
    m_StateChanged.wait(lock, [this] { return m_SuspendCount == 0; });
    m_Held = false;
  }

  std::condition_variable m_StateChanged;  // started, suspend count, finished, joined
  pthread_t m_Thread{};
  bool m_HasThread = false;  // m_Thread is a thread that was created joinable
  DWORD m_Id = 0;
  bool m_Started = false;
  bool m_Held = true;  // waiting for the suspend count to reach 0 (or not yet started)
  bool m_Finished = false;  // the start routine and the thread-local destructors have run
  bool m_Joining = false;
  bool m_Joined = false;  // nothing of the thread runs any more: waits pass
  DWORD m_SuspendCount;
  DWORD m_ExitCode = STILL_ACTIVE;
  int m_Priority = THREAD_PRIORITY_NORMAL;
};

struct StartBlock {
  std::shared_ptr<ThreadObject> self;
  unsigned(__stdcall* start)(void*);
  void* argument;
};

// Lets the thread's object know that the thread has finished, and gives up the thread's own hold
// on it (which may destroy the object).
void FinishThread(StartBlock* raw) {
  std::unique_ptr<StartBlock> block(raw);
  block->self->Finish();
}

void FinishThreadAtKeyDestruction(void* block) {
  FinishThread(static_cast<StartBlock*>(block));
}

// Each thread of the layer keeps its start block under this key; the key's destructor runs after
// the thread's C++ thread-local destructors, when the thread is as good as gone. Null when no key
// could be made.
const pthread_key_t* FinishKey() {
  static pthread_key_t key;
  static const bool made = pthread_key_create(&key, &FinishThreadAtKeyDestruction) == 0;
  return made ? &key : nullptr;
}

// Runs when the thread leaves its start routine, by return or by _endthreadex (whose unwinding
// runs this destructor). Without the key it finishes the thread here.
class EndOfThread {
 public:
  explicit EndOfThread(StartBlock* unkeyed) : m_Unkeyed(unkeyed) {}
  ~EndOfThread() {
    // Mutexes are abandoned before the handle is signalled, as on Windows.
    AbandonMutexesOfThread(GetCurrentThreadId());
    t_Self = nullptr;
    if (m_Unkeyed) FinishThread(m_Unkeyed);
  }
  EndOfThread(const EndOfThread&) = delete;
  EndOfThread& operator=(const EndOfThread&) = delete;

 private:
  StartBlock* m_Unkeyed;
};

void* ThreadMain(void* raw) {
  auto* block = static_cast<StartBlock*>(raw);
  ThreadObject* const self = block->self.get();
  const auto start = block->start;
  void* const argument = block->argument;
  // The block, and with it this thread's hold on its object, stays until the thread finishes.
  const pthread_key_t* key = FinishKey();
  const bool keyed = key && pthread_setspecific(*key, block) == 0;
  t_Self = self;
  const DWORD id = GetCurrentThreadId();
  ThreadRegistry::Instance().Add(id, block->self);
  self->Begin(id);
  EndOfThread end(keyed ? nullptr : block);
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
  pthread_attr_init(&attr);  // joinable: a wait joins the thread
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
  self->SetThread(thread);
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
