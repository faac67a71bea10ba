// The waitable-object core under every kernel object of the layer (events, mutexes, threads,
// processes, files): a handle table with reference counts, and the generic wait.
//
// Internal to the layer; the rest of the project sees only HANDLE.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "Platform/Posix/Win32Base.h"

namespace Platform::Posix {

class KernelObject {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject();

  // Waits until the object is signalled (and takes it, for objects a wait consumes) or the time
  // runs out. Returns WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT, or WAIT_FAILED with the last
  // error set. Objects that cannot be waited for fail with ERROR_INVALID_HANDLE.
  virtual DWORD Wait(DWORD milliseconds);
};

// An object whose signalled state lives in this process: one lock, one condition variable.
// Subclasses say when a waiter may pass and what passing takes from the object.
class LocalWaitable : public KernelObject {
 public:
  DWORD Wait(DWORD milliseconds) override;

 protected:
  // Called with m_Lock held. Returns WAIT_OBJECT_0 or WAIT_ABANDONED when the calling thread may
  // pass (having taken what passing takes, e.g. resetting an auto-reset event), WAIT_TIMEOUT when
  // it must wait on.
  virtual DWORD TryPassLocked() = 0;
  // Call with m_Lock held after a change that may let waiters pass.
  void WakeAllLocked() { m_Changed.notify_all(); }

  std::mutex m_Lock;

 private:
  std::condition_variable m_Changed;
};

// A monotonic deadline for a Win32 time-out; INFINITE never expires.
class Deadline {
 public:
  explicit Deadline(DWORD milliseconds);
  bool Infinite() const { return m_Infinite; }
  bool Expired() const;
  std::chrono::steady_clock::time_point When() const { return m_When; }
  // Milliseconds left, at least 0; INFINITE when infinite.
  DWORD Remaining() const;

 private:
  bool m_Infinite;
  std::chrono::steady_clock::time_point m_When;
};

// Handle table. A handle keeps its object alive; the object lives on while other holders
// (a running thread, a waiter) keep their shared_ptr.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object of a handle, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// The object of a handle when it is of type T, else null with ERROR_INVALID_HANDLE.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  auto object = LookupHandle(handle);
  if (!object) return nullptr;
  auto typed = std::dynamic_pointer_cast<T>(object);
  if (!typed) SetLastError(ERROR_INVALID_HANDLE);
  return typed;
}
// Removes a handle; false with ERROR_INVALID_HANDLE when unknown.
bool RemoveHandle(HANDLE handle);

}  // namespace Platform::Posix
