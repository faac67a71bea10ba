// Critical sections, events and mutexes of the Win32 layer (contract: Win32Sync.h).
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Bytes.h"
#include "Platform/NeverDestroyed.h"
#include "Platform/Posix/KernelObject.h"
#include "Platform/Posix/SyncInternal.h"
#include "Platform/Posix/Win32Sync.h"

// ---------------------------------------------------------------------------------------------
// Critical sections: a normal pthread mutex held inline, plus owner and recursion count. Only the
// holder changes the count; other threads read the owner atomically to learn that it is not them.

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Lock), "section too small");
static_assert(alignof(pthread_mutex_t) <= 8, "section misaligned");

namespace {

pthread_mutex_t* LockOf(LPCRITICAL_SECTION section) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(section->Lock));
}
DWORD OwnerOf(LPCRITICAL_SECTION section) {
  return __atomic_load_n(&section->OwningThread, __ATOMIC_RELAXED);
}
void SetOwner(LPCRITICAL_SECTION section, DWORD thread) {
  __atomic_store_n(&section->OwningThread, thread, __ATOMIC_RELAXED);
}

}  // namespace

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  if (!section) return;
  section->OwningThread = 0;
  section->RecursionCount = 0;
  std::memset(section->Lock, 0, sizeof section->Lock);
  new (section->Lock) pthread_mutex_t;
  pthread_mutex_init(LockOf(section), nullptr);
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
  if (!section) return;
  const DWORD self = GetCurrentThreadId();
  if (OwnerOf(section) == self) {
    ++section->RecursionCount;
    return;
  }
  pthread_mutex_lock(LockOf(section));
  SetOwner(section, self);
  section->RecursionCount = 1;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  if (!section) return FALSE;
  const DWORD self = GetCurrentThreadId();
  if (OwnerOf(section) == self) {
    ++section->RecursionCount;
    return TRUE;
  }
  if (pthread_mutex_trylock(LockOf(section)) != 0) return FALSE;
  SetOwner(section, self);
  section->RecursionCount = 1;
  return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
  if (!section || OwnerOf(section) != GetCurrentThreadId()) return;
  if (--section->RecursionCount > 0) return;
  section->RecursionCount = 0;
  SetOwner(section, 0);
  pthread_mutex_unlock(LockOf(section));
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  if (!section) return;
  if (OwnerOf(section) == GetCurrentThreadId()) {
    // Deleted by its holder: free it first, so the lock is not destroyed while locked.
    section->RecursionCount = 0;
    SetOwner(section, 0);
    pthread_mutex_unlock(LockOf(section));
  }
  // Another thread still holding it keeps it as it is (that thread will leave it).
  if (pthread_mutex_destroy(LockOf(section)) != 0) return;
  section->OwningThread = 0;
  section->RecursionCount = 0;
  std::memset(section->Lock, 0, sizeof section->Lock);
}

// ---------------------------------------------------------------------------------------------

namespace Platform::Posix {
namespace {

bool AttributesSupported(LPSECURITY_ATTRIBUTES attributes) {
  if (attributes && (attributes->bInheritHandle || attributes->lpSecurityDescriptor)) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
  return true;
}

// Events.
class Event final : public LocalWaitable {
 public:
  Event(bool manualReset, bool signalled) : m_ManualReset(manualReset), m_Signalled(signalled) {}

  void Set() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Signalled = true;
    WakeAllLocked();
  }
  void Reset() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Signalled = false;
  }

 protected:
  DWORD TryPassLocked() override {
    if (!m_Signalled) return WAIT_TIMEOUT;
    if (!m_ManualReset) m_Signalled = false;
    return WAIT_OBJECT_0;
  }

 private:
  const bool m_ManualReset;
  bool m_Signalled;
};

// ---------------------------------------------------------------------------------------------
// Mutexes. A mutex is owned by one thread. A named one is, across processes, two lock files:
// "<name>.open", share-locked by every process that has a handle open (so the name exists while
// somebody else holds that lock), and "<name>.own", exclusively locked by the process whose
// thread owns the mutex. The first byte of the ".own" file is 1 while owned: finding it 1 when
// taking the lock means the previous owner went away without releasing (abandoned). One global
// "guard" file serialises opening and closing, so that "does anybody else have it open?" and
// "now I have it open" (with the initial ownership of a new mutex) happen together, and so that
// the last process to close a name removes its lock files before anyone can open them again.

// A file descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_Fd(fd) {}
  Fd(Fd&& other) noexcept : m_Fd(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      m_Fd = other.Release();
    }
    return *this;
  }
  ~Fd() { Close(); }
  int Get() const { return m_Fd; }
  bool Valid() const { return m_Fd >= 0; }
  int Release() {
    const int fd = m_Fd;
    m_Fd = -1;
    return fd;
  }
  void Close() {
    if (m_Fd >= 0) close(m_Fd);
    m_Fd = -1;
  }

 private:
  int m_Fd = -1;
};

int FlockRetrying(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Takes the exclusive lock of `fd` before the deadline: 1 taken, 0 time-out, -1 error (errno).
int LockExclusive(int fd, const Deadline& deadline) {
  if (FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0) return 1;
  if (errno != EWOULDBLOCK) return -1;
  if (deadline.Infinite()) return FlockRetrying(fd, LOCK_EX) == 0 ? 1 : -1;
  // flock has no time-out: look again after short, growing pauses.
  DWORD pause = 1;
  for (;;) {
    const DWORD left = deadline.Remaining();
    if (left == 0) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(pause, left)));
    pause = std::min<DWORD>(pause * 2, 16);
    if (FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno != EWOULDBLOCK) return -1;
  }
}

class Mutex;
void CloseNamedMutex(const std::string& base, Fd& openFile);

// Every live mutex (so that a thread's end finds the mutexes it owns) and the named ones of this
// process by name. Never destroyed: handles may be closed from static destructors.
struct MutexRegistry {
  std::mutex lock;
  std::vector<Mutex*> all;
  struct Named {
    Mutex* object;
    std::weak_ptr<Mutex> weak;
  };
  std::map<std::string, Named> named;
  // Signalled when a named mutex has closed its lock files.
  std::condition_variable namedGone;
};

MutexRegistry& Registry() {
  return Marrowstone::NeverDestroyed<MutexRegistry>();
}

// Arms, in a thread that has owned a mutex, the abandonment of what it still owns at its end.
// Threads of _beginthreadex abandon explicitly before their handle is signalled; this catches
// the others (the main thread, threads of other libraries).
struct ThreadExitHook {
  bool armed = false;
  ~ThreadExitHook() {
    if (armed) AbandonMutexesOfThread(GetCurrentThreadId());
  }
};
thread_local ThreadExitHook t_ExitHook;

class Mutex final : public KernelObject {
 public:
  // An unnamed mutex.
  Mutex() = default;
  // A named mutex over its two open lock files; `key` is its registry name, `base` the path of
  // its lock files without their suffix.
  Mutex(std::string key, std::string base, Fd openFile, Fd ownFile)
      : m_Key(std::move(key)),
        m_Base(std::move(base)),
        m_OpenFile(std::move(openFile)),
        m_OwnFile(std::move(ownFile)) {}

  ~Mutex() override {
    MutexRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto listed = std::find(registry.all.begin(), registry.all.end(), this);
    if (listed != registry.all.end()) registry.all.erase(listed);
    if (!m_Key.empty()) {
      auto found = registry.named.find(m_Key);
      if (found != registry.named.end() && found->second.object == this) {
        registry.named.erase(found);
      }
      // Ownership first: whoever holds ".open" may hold ".own" too. An owned mutex stays marked,
      // so its next owner learns that it was abandoned.
      m_OwnFile.Close();
      CloseNamedMutex(m_Base, m_OpenFile);
      registry.namedGone.notify_all();
    }
  }

  DWORD Wait(DWORD milliseconds) override {
    const DWORD self = GetCurrentThreadId();
    const Deadline deadline(milliseconds);
    std::unique_lock<std::mutex> lock(m_Lock);
    if (m_Owner == self) {
      ++m_Count;
      return WAIT_OBJECT_0;
    }
    // First no other thread of this process may own it or be taking the file lock.
    while (m_Owner != 0 || m_Acquiring) {
      if (deadline.Infinite()) {
        m_Changed.wait(lock);
      } else if (m_Changed.wait_until(lock, deadline.When()) == std::cv_status::timeout &&
                 (m_Owner != 0 || m_Acquiring)) {
        return WAIT_TIMEOUT;
      }
    }
    bool abandoned;
    if (m_OwnFile.Valid()) {
      m_Acquiring = true;
      lock.unlock();
      const int taken = LockExclusive(m_OwnFile.Get(), deadline);
      const int error = errno;
      lock.lock();
      m_Acquiring = false;
      if (taken != 1) {
        m_Changed.notify_all();
        if (taken == 0) return WAIT_TIMEOUT;
        SetLastErrorFromErrno(error);
        return WAIT_FAILED;
      }
      abandoned = MarkOwnedLocked();
    } else {
      abandoned = m_Abandoned;
      m_Abandoned = false;
    }
    TakeLocked(self);
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  }

  // Initial ownership of a mutex that this call has just created: for a named one, its ".own"
  // lock was taken when it was opened (OpenNamedMutex).
  void TakeInitialOwnership() {
    std::lock_guard<std::mutex> guard(m_Lock);
    TakeLocked(GetCurrentThreadId());
  }

  bool Release() {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Owner != GetCurrentThreadId()) {
      SetLastError(ERROR_NOT_OWNER);
      return false;
    }
    if (--m_Count == 0) {
      if (m_OwnFile.Valid()) {
        WriteOwnedByte(0);
        FlockRetrying(m_OwnFile.Get(), LOCK_UN);
      }
      m_Owner = 0;
      m_Changed.notify_all();
    }
    return true;
  }

  void AbandonIfOwnedBy(DWORD thread) {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Owner != thread) return;
    m_Owner = 0;
    m_Count = 0;
    if (m_OwnFile.Valid()) {
      FlockRetrying(m_OwnFile.Get(), LOCK_UN);  // the byte stays 1: the next owner sees it
    } else {
      m_Abandoned = true;
    }
    m_Changed.notify_all();
  }

 private:
  void TakeLocked(DWORD self) {
    m_Owner = self;
    m_Count = 1;
    t_ExitHook.armed = true;
  }
  // With the ".own" lock just taken: whether the last owner left it marked, then marks it.
  bool MarkOwnedLocked() {
    unsigned char byte = 0;
    const bool abandoned = pread(m_OwnFile.Get(), &byte, 1, 0) == 1 && byte != 0;
    WriteOwnedByte(1);
    return abandoned;
  }
  // A failed write only loses the abandonment report; the lock itself is the flock.
  void WriteOwnedByte(unsigned char byte) {
    const ssize_t written = pwrite(m_OwnFile.Get(), &byte, 1, 0);
    static_cast<void>(written);
  }

  const std::string m_Key;
  const std::string m_Base;
  Fd m_OpenFile;
  Fd m_OwnFile;
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  DWORD m_Owner = 0;  // owning thread, 0 when free
  DWORD m_Count = 0;  // how often the owner has taken it
  bool m_Abandoned = false;  // unnamed: the last owner ended while owning it
  bool m_Acquiring = false;  // named: a thread of this process is taking the ".own" lock
};

// The namespace and name of a mutex name: the registry key ("L" or "G" then the bytes), or an
// error code. An empty key means unnamed.
DWORD ParseMutexName(LPCSTR name, std::string& key) {
  key.clear();
  if (!name || !*name) return ERROR_SUCCESS;
  const size_t length = std::strlen(name);
  // Windows converts the name to UTF-16 into a buffer of MAX_PATH + 1 characters.
  size_t characters = 0;
  for (size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (Marrowstone::Bytes::IsLeadByte(byte) && i + 1 < length) ++i;
    ++characters;
  }
  if (characters > MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;

  std::string rest(name, length);
  char space = 'L';
  bool prefixed = false;
  static const char kLocal[] = "Local\\";
  static const char kGlobal[] = "Global\\";
  if (rest.compare(0, sizeof kLocal - 1, kLocal) == 0) {
    rest.erase(0, sizeof kLocal - 1);
    prefixed = true;
  } else if (rest.compare(0, sizeof kGlobal - 1, kGlobal) == 0) {
    rest.erase(0, sizeof kGlobal - 1);
    space = 'G';
    prefixed = true;
  }
  if (rest.empty()) return ERROR_INVALID_NAME;
  for (size_t i = 0; i < rest.size(); ++i) {
    const auto byte = static_cast<unsigned char>(rest[i]);
    if (Marrowstone::Bytes::IsLeadByte(byte)) {
      ++i;  // a trail byte (0x5C included) is part of the character
    } else if (byte == '\\') {
      return (i == 0 && !prefixed) ? ERROR_BAD_PATHNAME : ERROR_PATH_NOT_FOUND;
    }
  }
  key = space + rest;
  return ERROR_SUCCESS;
}

// The folder of the lock files, created private to the user; an error code when it is unsafe.
DWORD MutexFolder(std::string& folder) {
  folder = "/tmp/ms-mutex-" + std::to_string(static_cast<unsigned long>(geteuid()));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Win32ErrorFromErrno(errno);
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0) return Win32ErrorFromErrno(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

// Lock file path of a key, without the suffix: the namespace letter and the name's bytes in hex,
// cut into folders of 120 bytes so that no component exceeds the file-name limit.
DWORD LockFileBase(const std::string& folder, const std::string& key, std::string& base) {
  static const char kHex[] = "0123456789abcdef";
  const size_t kChunk = 120;
  base = folder + "/" + key[0];
  for (size_t start = 1; start < key.size(); start += kChunk) {
    for (size_t i = start; i < std::min(key.size(), start + kChunk); ++i) {
      const auto byte = static_cast<unsigned char>(key[i]);
      base += kHex[byte >> 4];
      base += kHex[byte & 15];
    }
    if (start + kChunk < key.size()) {
      base += ".d";
      if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return Win32ErrorFromErrno(errno);
      base += "/";
    }
  }
  return ERROR_SUCCESS;
}

Fd OpenLockFile(const std::string& path) {
  return Fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

// Takes the guard that serialises opening and closing named mutexes; invalid on failure (errno).
Fd TakeGuard(const std::string& folder) {
  Fd guard = OpenLockFile(folder + "/guard");
  if (guard.Valid() && FlockRetrying(guard.Get(), LOCK_EX) != 0) guard.Close();
  return guard;
}

// Opens the lock files of a key and share-locks ".open", under the guard. `existed`: another
// process has it open. With `own`, a new mutex is taken in the same step (its ".own" lock and
// mark), so that it is either new and owned or existing and not taken; `owned` tells which.
DWORD OpenNamedMutex(const std::string& key, bool own, std::string& base, Fd& openFile, Fd& ownFile,
                     bool& existed, bool& owned) {
  owned = false;
  std::string folder;
  DWORD error = MutexFolder(folder);
  if (error != ERROR_SUCCESS) return error;
  // The files are opened only under the guard: the last closer removes them under it too.
  Fd guard = TakeGuard(folder);
  if (!guard.Valid()) return Win32ErrorFromErrno(errno);
  error = LockFileBase(folder, key, base);
  if (error != ERROR_SUCCESS) return error;
  openFile = OpenLockFile(base + ".open");
  ownFile = OpenLockFile(base + ".own");
  if (!openFile.Valid() || !ownFile.Valid()) return Win32ErrorFromErrno(errno);
  if (FlockRetrying(openFile.Get(), LOCK_EX | LOCK_NB) == 0) {
    existed = false;
    // A new mutex: forget the mark of an earlier one of the same name that died owned.
    unsigned char mark = 0;
    if (own && FlockRetrying(ownFile.Get(), LOCK_EX | LOCK_NB) == 0) {
      owned = true;
      mark = 1;
    } else if (own) {
      // Somebody holds the ownership of a name nobody has open (a process that inherited the
      // lock): then it is not new to this caller, and not taken.
      existed = true;
    }
    if (!existed && pwrite(ownFile.Get(), &mark, 1, 0) != 1) {
      error = Win32ErrorFromErrno(errno);
      if (owned) FlockRetrying(ownFile.Get(), LOCK_UN);
      owned = false;
      return error;
    }
  } else if (errno == EWOULDBLOCK) {
    existed = true;
  } else {
    return Win32ErrorFromErrno(errno);
  }
  // Share the lock (converting is not atomic, which the guard makes harmless).
  if (FlockRetrying(openFile.Get(), LOCK_SH) != 0) {
    error = Win32ErrorFromErrno(errno);
    if (owned) FlockRetrying(ownFile.Get(), LOCK_UN);
    owned = false;
    return error;
  }
  return ERROR_SUCCESS;  // the guard's lock goes with its descriptor
}

// Removes a lock file: only a regular file, never something put in its place.
void RemoveLockFile(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}

// Closes a named mutex's ".open" file (its ".own" file is closed already). The last process to
// close the name removes both lock files (and the folders of a long name), under the guard, so
// that no process can open the files being removed, nor hold a mutex of the same name through
// other files.
void CloseNamedMutex(const std::string& base, Fd& openFile) {
  std::string folder;
  if (!openFile.Valid() || base.empty() || MutexFolder(folder) != ERROR_SUCCESS) {
    openFile.Close();
    return;
  }
  Fd guard = TakeGuard(folder);
  if (guard.Valid() && FlockRetrying(openFile.Get(), LOCK_EX | LOCK_NB) == 0) {
    RemoveLockFile(base + ".own");
    RemoveLockFile(base + ".open");
    // The folders of a long name, deepest first; one still in use by another name stays.
    for (size_t cut = base.rfind(".d/"); cut != std::string::npos && cut > folder.size();
         cut = base.rfind(".d/", cut - 1)) {
      if (rmdir(base.substr(0, cut + 2).c_str()) != 0) break;
    }
  }
  openFile.Close();
}

// Opens the lock files of a key only when some process has the mutex open, under the guard, so
// that no lock file is made for a name nobody has: ERROR_FILE_NOT_FOUND then.
DWORD OpenExistingNamedMutex(const std::string& key, std::string& base, Fd& openFile,
                             Fd& ownFile) {
  std::string folder;
  DWORD error = MutexFolder(folder);
  if (error == ERROR_SUCCESS) error = LockFileBase(folder, key, base);
  if (error != ERROR_SUCCESS) return error;
  Fd guard = TakeGuard(folder);
  if (!guard.Valid()) return Win32ErrorFromErrno(errno);
  openFile = Fd(open((base + ".open").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (!openFile.Valid()) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(errno);
  // Files that nobody holds are a name that was left by a process that died.
  if (FlockRetrying(openFile.Get(), LOCK_EX | LOCK_NB) == 0) {
    openFile.Close();
    return ERROR_FILE_NOT_FOUND;
  }
  if (errno != EWOULDBLOCK) return Win32ErrorFromErrno(errno);
  ownFile = OpenLockFile(base + ".own");
  if (!ownFile.Valid()) return Win32ErrorFromErrno(errno);
  if (FlockRetrying(openFile.Get(), LOCK_SH) != 0) return Win32ErrorFromErrno(errno);
  return ERROR_SUCCESS;  // the guard's lock goes with its descriptor
}

}  // namespace

void AbandonMutexesOfThread(DWORD threadId) {
  MutexRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (Mutex* mutex : registry.all) mutex->AbandonIfOwnedBy(threadId);
}

}  // namespace Platform::Posix

using namespace Platform::Posix;

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                           LPCSTR name) {
  if (!AttributesSupported(attributes)) return nullptr;
  if (name && *name) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  HANDLE handle = AddHandle(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI SetEvent(HANDLE event) {
  auto object = LookupHandleAs<Event>(event);
  if (!object) return FALSE;
  object->Set();
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE event) {
  auto object = LookupHandleAs<Event>(event);
  if (!object) return FALSE;
  object->Reset();
  return TRUE;
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
  if (!AttributesSupported(attributes)) return nullptr;
  std::string key;
  const DWORD nameError = ParseMutexName(name, key);
  if (nameError != ERROR_SUCCESS) {
    SetLastError(nameError);
    return nullptr;
  }
  MutexRegistry& registry = Registry();
  std::shared_ptr<Mutex> mutex;  // outlives the registry lock: its destructor takes that lock
  bool existed = false;  // somebody (this process or another) has it open
  bool fresh = true;     // a new object of this process
  {
    std::unique_lock<std::mutex> lock(registry.lock);
    if (key.empty()) {
      mutex = std::make_shared<Mutex>();
    } else {
      for (;;) {
        auto found = registry.named.find(key);
        if (found == registry.named.end()) break;
        mutex = found->second.weak.lock();
        if (mutex) break;
        // The last handle was just closed and its files are being closed: wait for that.
        registry.namedGone.wait(lock);
      }
      if (mutex) {
        existed = true;
        fresh = false;
      } else {
        Fd openFile, ownFile;
        std::string base;
        bool owned = false;
        const DWORD error =
            OpenNamedMutex(key, initialOwner != FALSE, base, openFile, ownFile, existed, owned);
        if (error != ERROR_SUCCESS) {
          std::string folder;
          if (openFile.Valid() && MutexFolder(folder) == ERROR_SUCCESS) {
            ownFile.Close();
            CloseNamedMutex(base, openFile);
          }
          SetLastError(error);
          return nullptr;
        }
        mutex = std::make_shared<Mutex>(key, std::move(base), std::move(openFile), std::move(ownFile));
        registry.named[key] = MutexRegistry::Named{mutex.get(), mutex};
      }
    }
    if (fresh) registry.all.push_back(mutex.get());
    if (!existed && initialOwner) mutex->TakeInitialOwnership();
  }
  HANDLE handle = AddHandle(mutex);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI ReleaseMutex(HANDLE mutex) {
  auto object = LookupHandleAs<Mutex>(mutex);
  if (!object) return FALSE;
  return object->Release() ? TRUE : FALSE;
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL inheritHandle, LPCSTR name) {
  if (inheritHandle) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  if (!name || !*name) {
    // An empty name names the folder of the named objects, which is no mutex.
    SetLastError(name ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string key;
  const DWORD nameError = ParseMutexName(name, key);
  if (nameError != ERROR_SUCCESS) {
    SetLastError(nameError);
    return nullptr;
  }
  MutexRegistry& registry = Registry();
  std::shared_ptr<Mutex> mutex;  // outlives the registry lock, as in CreateMutexA
  {
    std::unique_lock<std::mutex> lock(registry.lock);
    for (;;) {
      auto found = registry.named.find(key);
      if (found == registry.named.end()) break;
      mutex = found->second.weak.lock();
      if (mutex) break;
      registry.namedGone.wait(lock);
    }
    if (!mutex) {
      Fd openFile, ownFile;
      std::string base;
      const DWORD error = OpenExistingNamedMutex(key, base, openFile, ownFile);
      if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
      }
      mutex = std::make_shared<Mutex>(key, std::move(base), std::move(openFile),
                                      std::move(ownFile));
      registry.named[key] = MutexRegistry::Named{mutex.get(), mutex};
      registry.all.push_back(mutex.get());
    }
  }
  return AddHandle(mutex);  // the last error is left as it was, as on Windows
}
