/*
 * Holds the generic wait for kernel objects and a process-wide table that maps small handle values
 * to shared objects, with the Win32 entry points built on them. LocalWaitable::Wait loops on
 * TryPassLocked under the object's lock and sleeps on its condition variable until a change or the
 * deadline. AddHandle reuses freed slots before growing the table. LookupHandle hands out a
 * shared_ptr, so an object being waited on outlives a CloseHandle of its handle.
 */
#include "Platform/Posix/KernelObject.h"

#include <unistd.h>

#include <atomic>
#include <vector>

#include "Platform/NeverDestroyed.h"

namespace Platform::Posix {

KernelObject::~KernelObject() = default;

// Objects that do not override Wait cannot be waited for.
DWORD KernelObject::Wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

DWORD LocalWaitable::Wait(DWORD milliseconds) {
  // The deadline is fixed before the lock is taken, so time spent acquiring the lock counts
  // against the time-out.
  const Deadline deadline(milliseconds);
  std::unique_lock<std::mutex> lock(m_Lock);
  for (;;) {
    const DWORD result = TryPassLocked();
    if (result != WAIT_TIMEOUT) return result;
    if (deadline.Infinite()) {
      m_Changed.wait(lock);
    } else if (m_Changed.wait_until(lock, deadline.When()) == std::cv_status::timeout) {
      // One last try after the time-out lets a signal that arrived right at the deadline still
      // pass.
      const DWORD last = TryPassLocked();
      return last;
    }
  }
}

// m_When is computed even for INFINITE, but every reader checks m_Infinite first.
Deadline::Deadline(DWORD milliseconds)
    : m_Infinite(milliseconds == INFINITE),
      m_When(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) {}

bool Deadline::Expired() const {
  return !m_Infinite && std::chrono::steady_clock::now() >= m_When;
}

DWORD Deadline::Remaining() const {
  if (m_Infinite) return INFINITE;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      m_When - std::chrono::steady_clock::now());
  // A deadline already passed gives 0, not a negative count.
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

namespace {

// Handles are small multiples of 4, as on Windows; slot i has handle (i + 1) * 4.
struct HandleTable {
  std::mutex lock;
  std::vector<std::shared_ptr<KernelObject>> slots;
  std::vector<size_t> free;
};

HandleTable& Table() {
  // Handles may be closed from static destructors and exiting threads.
  return Marrowstone::NeverDestroyed<HandleTable>();
}

bool SlotOf(HANDLE handle, size_t& slot) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0 || value % 4 != 0) return false;
  // Handle 8 gives slot 1; handle 4 gives slot 0.
  slot = value / 4 - 1;
  return true;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  size_t slot;
  if (!table.free.empty()) {
    slot = table.free.back();
    table.free.pop_back();
    table.slots[slot] = std::move(object);
  } else {
    slot = table.slots.size();
    table.slots.push_back(std::move(object));
  }
  // Slot 0 gives handle 4, so no handle is ever null.
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>((slot + 1) * 4));
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  size_t slot;
  std::lock_guard<std::mutex> guard(table.lock);
  if (SlotOf(handle, slot) && slot < table.slots.size() && table.slots[slot]) {
    return table.slots[slot];
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool RemoveHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::shared_ptr<KernelObject> doomed;  // released after the table lock
  size_t slot;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    if (!SlotOf(handle, slot) || slot >= table.slots.size() || !table.slots[slot]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    doomed = std::move(table.slots[slot]);
    // The freed slot goes to the next AddHandle, which gives its object the same handle value.
    table.free.push_back(slot);
  }
  return true;
}

}  // namespace Platform::Posix

using namespace Platform::Posix;

BOOL WINAPI CloseHandle(HANDLE handle) { return RemoveHandle(handle) ? TRUE : FALSE; }

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto object = LookupHandle(handle);
  // LookupHandle has already set ERROR_INVALID_HANDLE.
  if (!object) return WAIT_FAILED;
  return object->Wait(milliseconds);
}

DWORD WINAPI GetCurrentThreadId() {
  // Ids are handed out in steps of 4 from 0x20, as Windows' ids are multiples of 4; a thread
  // keeps its id for life. 2^30 threads would be needed to wrap.
  static std::atomic<DWORD> next{0x20};
  // Each thread takes its id on its first call and keeps it for later calls.
  thread_local const DWORD id = next.fetch_add(4);
  return id;
}

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
