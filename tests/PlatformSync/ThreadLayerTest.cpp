// _beginthreadex and the thread calls: ids, suspend counts, priorities, exit codes, waits.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "common/TestSupport.h"

namespace {

HANDLE Begin(unsigned(__stdcall* body)(void*), void* argument, unsigned flags = 0,
             unsigned* id = nullptr) {
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, argument, flags, id));
}

unsigned __stdcall ReturnSeven(void*) { return 7; }

unsigned __stdcall RecordId(void* argument) {
  *static_cast<DWORD*>(argument) = GetCurrentThreadId();
  return 0;
}

unsigned __stdcall EndWithEleven(void*) {
  _endthreadex(11);
  return 1;
}

unsigned __stdcall WaitForEvent(void* event) {
  return WaitForSingleObject(static_cast<HANDLE>(event), 10000) == WAIT_OBJECT_0 ? 0 : 1;
}

TEST(ThreadLayer, IdWrittenOutIsTheIdTheThreadSees) {
  DWORD seen = 0;
  unsigned reported = 0;
  HANDLE thread = Begin(RecordId, &seen, 0, &reported);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  EXPECT_EQ(static_cast<DWORD>(reported), seen);
  EXPECT_NE(0u, seen);
  EXPECT_NE(0xFFFFFFFFu, seen);
  EXPECT_NE(GetCurrentThreadId(), seen);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(ThreadLayer, ExitCodesAndStillActive) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE waiting = Begin(WaitForEvent, event);
  HANDLE seven = Begin(ReturnSeven, nullptr);
  HANDLE eleven = Begin(EndWithEleven, nullptr);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(waiting, &code));
  EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), code);
  SetEvent(event);
  for (HANDLE thread : {waiting, seven, eleven}) {
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  }
  const std::pair<HANDLE, DWORD> expected[] = {{waiting, 0}, {seven, 7}, {eleven, 11}};
  for (const auto& [thread, exitCode] : expected) {
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(exitCode, code);
    CloseHandle(thread);
  }
  CloseHandle(event);
}

TEST(ThreadLayer, EndedThreadReleasesEveryWaiterNowAndLater) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = Begin(WaitForEvent, event);
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 0));
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0) ++passed;
    });
  }
  SetEvent(event);
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(3, passed.load());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0));
  CloseHandle(thread);
  CloseHandle(event);
}

// The thread opens a handle of itself and hands it out: that handle, not the one the creator got,
// tells when the thread has ended, so a watcher needs nothing from the thread's exit path.
struct OpenSelf {
  HANDLE opened = nullptr;
  HANDLE opening = nullptr;  // set once `opened` is written
  HANDLE release = nullptr;
};
unsigned __stdcall OpenItself(void* argument) {
  auto* open = static_cast<OpenSelf*>(argument);
  open->opened =
      OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, GetCurrentThreadId());
  SetEvent(open->opening);
  return WaitForSingleObject(open->release, 10000) == WAIT_OBJECT_0 ? 5 : 1;
}

TEST(ThreadLayer, OpenThreadGivesAHandleThatPassesWhenTheThreadEnds) {
  OpenSelf open;
  open.opening = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  open.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = Begin(OpenItself, &open);
  ASSERT_NE(nullptr, thread);
  CloseHandle(thread);  // the thread runs on; only the opened handle is left
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(open.opening, 10000));
  ASSERT_NE(nullptr, open.opened);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(open.opened, 0));
  SetEvent(open.release);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(open.opened, 10000));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(open.opened, &code));
  EXPECT_EQ(5u, code);
  EXPECT_TRUE(CloseHandle(open.opened));

  // An id that no thread has.
  SetLastError(0);
  EXPECT_EQ(nullptr, OpenThread(SYNCHRONIZE, FALSE, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  CloseHandle(open.opening);
  CloseHandle(open.release);
}

// A thread-local whose destructor, run as its thread ends, holds that thread until released.
// The destructor reads nothing of its own object: the mingw run-time may already have freed a
// thread's thread-local storage when the destructors of its C++ objects run.
struct ExitHold {
  HANDLE entered = nullptr;
  HANDLE release = nullptr;
  std::atomic<bool> done{false};
};
std::atomic<ExitHold*> g_ExitHold{nullptr};
struct HeldAtExit {
  ~HeldAtExit() {
    ExitHold* hold = g_ExitHold.load();
    if (!hold) return;
    SetEvent(hold->entered);
    WaitForSingleObject(hold->release, 30000);
    hold->done = true;
  }
  int touched = 0;
};
thread_local HeldAtExit t_HeldAtExit;

unsigned __stdcall HoldAtExit(void*) {
  ++t_HeldAtExit.touched;  // constructs it, so that its destructor runs as the thread ends
  return 3;
}

TEST(ThreadLayer, WaitPassesOnlyOnceNothingOfTheThreadRunsAnyMore) {
  // A thread has ended when its thread-local destructors have run and it has let go of its own
  // object: a waiter may then tear down whatever the thread used. Several rounds, because the
  // thread's last release could otherwise win a race by chance.
  for (int round = 0; round < 20; ++round) {
    static ExitHold hold;  // outlives a round that ends early while its thread still runs
    hold.entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    hold.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    hold.done = false;
    g_ExitHold = &hold;
    unsigned id = 0;
    HANDLE thread = Begin(HoldAtExit, nullptr, 0, &id);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hold.entered, 30000));
    // Its start routine has returned; its thread-local destructor still runs.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 0)) << round;
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), code) << round;
    SetEvent(hold.release);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
    EXPECT_TRUE(hold.done.load()) << round;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(3u, code);
    EXPECT_TRUE(CloseHandle(thread));
    // That was the last handle, and the thread itself no longer holds its object: it is gone.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, OpenThread(SYNCHRONIZE, FALSE, id)) << round;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << round;
    g_ExitHold = nullptr;
    CloseHandle(hold.entered);
    CloseHandle(hold.release);
    if (HasFailure()) return;
  }
}

TEST(ThreadLayer, ThreadIsGoneOnceWaitedForAndItsLastHandleClosed) {
  // The thread's own hold on its object must be released before the wait passes; a thread that let
  // go of it only afterwards still kept the object (and its id) alive in most rounds.
  int stillThere = 0;
  for (int round = 0; round < 200; ++round) {
    unsigned id = 0;
    HANDLE thread = Begin(ReturnSeven, nullptr, 0, &id);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
    EXPECT_TRUE(CloseHandle(thread));
    if (HANDLE again = OpenThread(SYNCHRONIZE, FALSE, id)) {
      ++stillThere;
      CloseHandle(again);
    }
  }
  EXPECT_EQ(0, stillThere);
}

TEST(ThreadLayer, CreatedSuspendedRunsAfterTheLastResume) {
  DWORD seen = 0;
  unsigned id = 0;
  HANDLE thread = Begin(RecordId, &seen, CREATE_SUSPENDED, &id);
  ASSERT_NE(nullptr, thread);
  EXPECT_NE(0u, id);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 20));
  EXPECT_EQ(1u, SuspendThread(thread));  // counts: 1 -> 2
  EXPECT_EQ(2u, ResumeThread(thread));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 20));
  EXPECT_EQ(1u, ResumeThread(thread));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  EXPECT_EQ(static_cast<DWORD>(id), seen);
  EXPECT_EQ(0u, ResumeThread(thread));  // nothing to resume
  SetLastError(0xdeadbeef);
  EXPECT_EQ(0xFFFFFFFFu, SuspendThread(thread));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  CloseHandle(thread);
}

TEST(ThreadLayer, SuspendCountIsLimited) {
  HANDLE thread = Begin(ReturnSeven, nullptr, CREATE_SUSPENDED);
  ASSERT_NE(nullptr, thread);
  for (DWORD count = 1; count < MAXIMUM_SUSPEND_COUNT; ++count) {
    ASSERT_EQ(count, SuspendThread(thread));
  }
  SetLastError(0xdeadbeef);
  EXPECT_EQ(0xFFFFFFFFu, SuspendThread(thread));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SIGNAL_REFUSED), GetLastError());
  for (DWORD count = MAXIMUM_SUSPEND_COUNT; count > 0; --count) {
    ASSERT_EQ(count, ResumeThread(thread));
  }
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  CloseHandle(thread);
}

struct SelfSuspend {
  HANDLE self = nullptr;
  DWORD result = 0;
};

unsigned __stdcall SuspendItself(void* argument) {
  auto* state = static_cast<SelfSuspend*>(argument);
  state->result = SuspendThread(state->self);
  return 0;
}

TEST(ThreadLayer, ThreadCanSuspendItselfUntilResumed) {
  SelfSuspend state;
  HANDLE thread = Begin(SuspendItself, &state, CREATE_SUSPENDED);
  ASSERT_NE(nullptr, thread);
  state.self = thread;
  ASSERT_EQ(1u, ResumeThread(thread));
  // Its count is 1 once it has suspended itself; until then resuming finds 0 and does nothing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  DWORD before = 0;
  while ((before = ResumeThread(thread)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(1u, before);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  EXPECT_EQ(0u, state.result);
  CloseHandle(thread);
}

TEST(ThreadLayer, SuspendingARunningThread) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = Begin(WaitForEvent, event);
  ASSERT_NE(nullptr, thread);
  SetLastError(0xdeadbeef);
  const DWORD before = SuspendThread(thread);
  MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Posix, before == 0)
      << "a running thread cannot be held off Windows";
  if (before == 0) {
    EXPECT_EQ(1u, ResumeThread(thread));
  } else {
    EXPECT_EQ(static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED), GetLastError());
  }
  SetEvent(event);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  CloseHandle(thread);
  CloseHandle(event);
}

TEST(ThreadLayer, PriorityLevelsOfWindowsOnly) {
  HANDLE thread = Begin(ReturnSeven, nullptr, CREATE_SUSPENDED);
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(THREAD_PRIORITY_NORMAL, GetThreadPriority(thread));
  for (int bad : {5, 3, -3, 14, -14, 16, 0x10000}) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SetThreadPriority(thread, bad)) << bad;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << bad;
  }
  for (int good : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
                   THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL,
                   THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL}) {
    EXPECT_TRUE(SetThreadPriority(thread, good)) << good;
    EXPECT_EQ(good, GetThreadPriority(thread));
  }
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST));
  ResumeThread(thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  EXPECT_EQ(THREAD_PRIORITY_HIGHEST, GetThreadPriority(thread));  // kept after the end
  CloseHandle(thread);
}

TEST(ThreadLayer, BadHandlesAndArguments) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  DWORD code = 0;
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), event}) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0xFFFFFFFFu, SuspendThread(bad));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0xFFFFFFFFu, ResumeThread(bad));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(THREAD_PRIORITY_ERROR_RETURN, GetThreadPriority(bad));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SetThreadPriority(bad, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GetExitCodeThread(bad, &code));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  }
  CloseHandle(event);

  errno = 0;
  EXPECT_EQ(0u, _beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(EINVAL, errno);

  HANDLE thread = Begin(ReturnSeven, nullptr);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  EXPECT_TRUE(CloseHandle(thread));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CloseHandle(thread));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(thread, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
}

TEST(ThreadLayer, StackSizesThatCannotBeReservedFail) {
  SetLastError(0xdeadbeef);
  EXPECT_EQ(0u, _beginthreadex(nullptr, 0x7FFFFFFF, ReturnSeven, nullptr, 0, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
  HANDLE thread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0x100000, ReturnSeven, nullptr, 0, nullptr));
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
  CloseHandle(thread);
}

TEST(ComLayer, InitialisationIsCountedPerThread) {
  EXPECT_EQ(S_OK, CoInitialize(nullptr));
  EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
  HRESULT other = E_FAIL;
  std::thread([&] {
    other = CoInitialize(nullptr);
    CoUninitialize();
  }).join();
  EXPECT_EQ(S_OK, other);  // another thread has a count of its own
  CoUninitialize();
  EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(S_OK, CoInitialize(nullptr));
  CoUninitialize();
}

}  // namespace
