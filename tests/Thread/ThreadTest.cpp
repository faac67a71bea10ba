// CThread: start and stop protocol, WaitForStop, states, priorities, callbacks, restarts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Base/Template/function_callback_vm0.h"
#include "Base/Thread/CEvent.h"
#include "Base/Thread/CEventManual.h"
#include "Base/Thread/CThread.h"

namespace {

using namespace Marrowstone::Base::Thread;
using Marrowstone::Base::Template::function_callback_vm0;
using Clock = std::chrono::steady_clock;

const DWORD kNoThread = 0xFFFFFFFF;

// A thread whose body is a function given by the test; it counts bodies, stop requests and
// records the ids its bodies ran on.
class TestThread : public CThread {
 public:
  explicit TestThread(std::function<void(TestThread&)> body = {}) : m_Body(std::move(body)) {}
  ~TestThread() override { Stop(); }

  void ThreadProc() override {
    ++procRuns;
    lastBodyId = ::GetCurrentThreadId();
    if (m_Body) m_Body(*this);
  }
  // Start itself requests a stop first (of any earlier thread); only the requests made on the
  // body's own thread (the body's, or the entry's after the body returned) set the event.
  void OnRequestStop() override {
    ++stopRequests;
    if (::GetCurrentThreadId() == lastBodyId) stopRequestedOnThread.Set();
  }
  // A body that runs until asked to stop.
  static void UntilStopped(TestThread& self) {
    self.started.Set();
    while (self.IsRunning()) self.WaitForStop(10000);
  }

  std::atomic<int> procRuns{0};
  std::atomic<int> stopRequests{0};
  std::atomic<DWORD> lastBodyId{0};
  CEvent started;
  CEventManual stopRequestedOnThread;

 private:
  std::function<void(TestThread&)> m_Body;
};

TEST(Thread, StopOnANeverStartedObjectOnlyRequests) {
  TestThread thread;
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(kNoThread, thread.GetThreadId());
  thread.Stop();
  thread.Stop();  // twice is harmless
  EXPECT_EQ(2, thread.stopRequests.load());
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(kNoThread, thread.GetThreadId());
  EXPECT_EQ(0u, thread.Suspend());
  EXPECT_EQ(0u, thread.Resume());
  EXPECT_EQ(0, thread.GetPriority());
  EXPECT_FALSE(thread.SetPriority(THREAD_PRIORITY_HIGHEST));
}

TEST(Thread, StartRegistersRunsTheBodyAndStopJoins) {
  TestThread thread(&TestThread::UntilStopped);
  ASSERT_TRUE(thread.Start(0));
  EXPECT_TRUE(thread.IsRunning());
  ASSERT_EQ(WAIT_OBJECT_0, thread.started.Wait(10000));
  const DWORD id = thread.GetThreadId();
  EXPECT_NE(kNoThread, id);
  EXPECT_NE(0u, id);
  EXPECT_EQ(id, thread.lastBodyId.load());
  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(kNoThread, thread.GetThreadId());
  EXPECT_EQ(1, thread.procRuns.load());
  thread.Stop();  // again: nothing left to join
  EXPECT_EQ(kNoThread, thread.GetThreadId());
}

TEST(Thread, StopFromTheBodyOnlyRequestsAndALaterStopJoins) {
  CEvent stoppedItself, mayEnd;
  std::atomic<bool> runningAfterStop{true};
  TestThread thread([&](TestThread& self) {
    self.Stop();
    runningAfterStop = self.IsRunning();
    stoppedItself.Set();
    mayEnd.Wait(10000);
  });
  ASSERT_TRUE(thread.Start(0));
  ASSERT_EQ(WAIT_OBJECT_0, stoppedItself.Wait(10000));
  EXPECT_FALSE(runningAfterStop.load());
  const DWORD id = thread.GetThreadId();
  EXPECT_NE(kNoThread, id);  // the body's Stop kept handle and id
  EXPECT_EQ(id, thread.lastBodyId.load());
  mayEnd.Set();
  thread.Stop();
  EXPECT_EQ(kNoThread, thread.GetThreadId());
}

TEST(Thread, WaitForStopFromAnotherThreadReturnsAtOnce) {
  TestThread thread(&TestThread::UntilStopped);
  ASSERT_TRUE(thread.Start(0));
  ASSERT_EQ(WAIT_OBJECT_0, thread.started.Wait(10000));
  const auto start = Clock::now();
  thread.WaitForStop(30000);
  thread.WaitForStop(INFINITE);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(thread.IsRunning());
}

TEST(Thread, WaitForStopInTheBodyEndsOnRequestStop) {
  std::atomic<bool> sawStop{false};
  std::atomic<long long> waitedMs{-1};
  TestThread thread([&](TestThread& self) {
    self.started.Set();
    const auto start = Clock::now();
    self.WaitForStop(60000);
    waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    sawStop = !self.IsRunning();
  });
  ASSERT_TRUE(thread.Start(0));
  ASSERT_EQ(WAIT_OBJECT_0, thread.started.Wait(10000));
  thread.RequestStop();
  thread.Stop();
  EXPECT_TRUE(sawStop.load());
  EXPECT_LT(waitedMs.load(), 30000);
}

TEST(Thread, WaitForStopInTheBodyWaitsItsTimeAndZeroNeverWaits) {
  std::atomic<long long> zeroMs{-1}, fiftyMs{-1};
  TestThread thread([&](TestThread& self) {
    auto start = Clock::now();
    self.WaitForStop(0);
    zeroMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    start = Clock::now();
    self.WaitForStop(50);
    fiftyMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  });
  ASSERT_TRUE(thread.Start(0));
  ASSERT_EQ(WAIT_OBJECT_0, thread.stopRequestedOnThread.Wait(10000));
  thread.Stop();
  EXPECT_LT(zeroMs.load(), 1000);
  EXPECT_GE(fiftyMs.load(), 40);
  EXPECT_LT(fiftyMs.load(), 10000);
}

TEST(Thread, BodyThatReturnsLeavesTheObjectNotRunning) {
  TestThread thread;  // empty body: returns at once
  ASSERT_TRUE(thread.Start(0));
  ASSERT_EQ(WAIT_OBJECT_0, thread.stopRequestedOnThread.Wait(10000));  // the entry requested the stop
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(1, thread.procRuns.load());
  EXPECT_NE(kNoThread, thread.GetThreadId());  // ended, not joined
  thread.Stop();
  EXPECT_EQ(kNoThread, thread.GetThreadId());
}

TEST(Thread, PrioritisedStartsKeepValidLevelsAndIgnoreRefusedOnes) {
  struct Case {
    int requested;
    int expected;
  };
  for (const Case& test : {Case{5, THREAD_PRIORITY_NORMAL}, Case{2, THREAD_PRIORITY_HIGHEST},
                           Case{-1, THREAD_PRIORITY_BELOW_NORMAL}}) {
    TestThread thread(&TestThread::UntilStopped);
    ASSERT_TRUE(thread.Start(test.requested)) << test.requested;
    ASSERT_EQ(WAIT_OBJECT_0, thread.started.Wait(10000));
    EXPECT_EQ(test.expected, thread.GetPriority()) << test.requested;
    EXPECT_TRUE(thread.SetPriority(THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(THREAD_PRIORITY_LOWEST, thread.GetPriority());
    EXPECT_FALSE(thread.SetPriority(7));
    thread.Stop();
  }
}

TEST(Thread, StartOnARunningObjectJoinsTheOldThreadFirst) {
  // The old body uses a locked operation while it ends: the join must not hold the lock.
  std::atomic<int> prioritiesSeen{0};
  TestThread thread([&](TestThread& self) {
    self.started.Set();
    while (self.IsRunning()) self.WaitForStop(10000);
    self.GetPriority();
    ++prioritiesSeen;
  });
  ASSERT_TRUE(thread.Start(0));
  ASSERT_EQ(WAIT_OBJECT_0, thread.started.Wait(10000));
  const DWORD first = thread.GetThreadId();

  ASSERT_TRUE(thread.Start(0));
  EXPECT_EQ(1, prioritiesSeen.load());  // the old thread had ended
  ASSERT_EQ(WAIT_OBJECT_0, thread.started.Wait(10000));
  EXPECT_TRUE(thread.IsRunning());  // the stop event and flag were reset for the new thread
  const DWORD second = thread.GetThreadId();
  EXPECT_NE(first, second);
  EXPECT_EQ(second, thread.lastBodyId.load());
  thread.Stop();
  EXPECT_EQ(2, thread.procRuns.load());
  EXPECT_EQ(2, prioritiesSeen.load());
}

struct CallbackTarget {
  std::atomic<int> runs{0};
  std::atomic<DWORD> id{0};
  void Run() {
    ++runs;
    id = GetCurrentThreadId();
  }
};

TEST(Thread, CallbackRunsInsteadOfThreadProcUntilCleared) {
  CallbackTarget target;
  TestThread thread;
  ASSERT_TRUE(thread.Start(new function_callback_vm0<CallbackTarget>(&target, &CallbackTarget::Run),
                           0));
  thread.Stop();
  EXPECT_EQ(1, target.runs.load());
  EXPECT_EQ(0, thread.procRuns.load());

  ASSERT_TRUE(thread.Start(0));  // the stored callback stays
  thread.Stop();
  EXPECT_EQ(2, target.runs.load());

  thread.SetCallback(nullptr);
  ASSERT_TRUE(thread.Start(0));
  thread.Stop();
  EXPECT_EQ(2, target.runs.load());
  EXPECT_EQ(1, thread.procRuns.load());

  thread.SetCallback(new function_callback_vm0<CallbackTarget>(&target, &CallbackTarget::Run));
  ASSERT_TRUE(thread.Start(nullptr, 0));  // null clears it again
  thread.Stop();
  EXPECT_EQ(2, target.runs.load());
  EXPECT_EQ(2, thread.procRuns.load());
}

// A callback that waits in its call until released and notes whether it was destroyed meanwhile
// (in flags of the test's, which outlive it).
class BlockingCallback : public Marrowstone::Base::Template::function_callback {
 public:
  std::atomic<bool>* destroyed = nullptr;
  std::atomic<bool>* destroyedWhileRunning = nullptr;
  CEventManual* entered = nullptr;
  CEventManual* release = nullptr;
  ~BlockingCallback() override { *destroyed = true; }
  void Invoke() override {
    entered->Set();
    release->Wait(10000);
    *destroyedWhileRunning = destroyed->load();
  }
};

TEST(Thread, ReplacingTheCallbackKeepsTheRunningOneAlive) {
  CEventManual entered, release;
  std::atomic<bool> destroyed{false}, destroyedWhileRunning{false};
  auto* running = new BlockingCallback;
  running->destroyed = &destroyed;
  running->destroyedWhileRunning = &destroyedWhileRunning;
  running->entered = &entered;
  running->release = &release;
  TestThread thread;
  ASSERT_TRUE(thread.Start(running, 0));
  ASSERT_EQ(WAIT_OBJECT_0, entered.Wait(10000));
  CallbackTarget target;
  thread.SetCallback(new function_callback_vm0<CallbackTarget>(&target, &CallbackTarget::Run));
  release.Set();
  thread.Stop();
  EXPECT_FALSE(destroyedWhileRunning.load());
  EXPECT_TRUE(destroyed.load());  // once the thread is done with it
  ASSERT_TRUE(thread.Start(0));  // the new callback runs on the next start
  thread.Stop();
  EXPECT_EQ(1, target.runs.load());
}

TEST(Thread, ManyStopRequestsFromManyThreadsJoinOnce) {
  TestThread thread(&TestThread::UntilStopped);
  ASSERT_TRUE(thread.Start(0));
  ASSERT_EQ(WAIT_OBJECT_0, thread.started.Wait(10000));
  std::thread a([&] { thread.Stop(); });
  std::thread b([&] { thread.Stop(); });
  thread.Stop();
  a.join();
  b.join();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(kNoThread, thread.GetThreadId());
}

TEST(Thread, StopWaitsForTheJoinAnotherCallerIsMaking) {
  // A second Stop that found the first one joining used to return at once, while the thread still
  // ran: a destructor following it would free the object under the thread.
  CEventManual stopSeen, mayEnd, secondReturned;
  std::atomic<bool> ended{false};
  std::atomic<bool> endedWhenSecondReturned{false};
  TestThread thread([&](TestThread& self) {
    while (self.IsRunning()) self.WaitForStop(10000);
    stopSeen.Set();
    mayEnd.Wait(30000);
    ended = true;
  });
  ASSERT_TRUE(thread.Start(0));
  std::thread first([&] { thread.Stop(); });
  ASSERT_EQ(WAIT_OBJECT_0, stopSeen.Wait(10000));
  std::thread second([&] {
    thread.Stop();
    endedWhenSecondReturned = ended.load();
    secondReturned.Set();
  });
  // Gives a second Stop that does not wait the time to return early; one that waits cannot.
  EXPECT_EQ(WAIT_TIMEOUT, secondReturned.Wait(200));
  mayEnd.Set();
  first.join();
  second.join();
  EXPECT_TRUE(endedWhenSecondReturned.load());
  EXPECT_EQ(kNoThread, thread.GetThreadId());
}

// Counts the bodies of one object that run at the same time; each body runs until asked to stop.
struct BodyCount {
  CThread* thread = nullptr;
  std::atomic<int> live{0};
  std::atomic<int> most{0};
  std::atomic<int> runs{0};
  void Body() {
    const int now = ++live;
    ++runs;
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    while (thread->IsRunning()) thread->WaitForStop(10000);
    --live;
  }
};

TEST(Thread, ConcurrentStartsAndStopsJoinEveryEarlierThread) {
  // Callers race on one object with Start, Start(callback) and Stop. Every Start joins the thread
  // of another caller before its own begins, so two bodies never run at once, and the last Stop
  // leaves no body running. A Start that skipped the join would leave an orphan thread behind
  // (which later touches the destroyed object); one that joined while holding the lock would
  // deadlock with the ending thread.
  const int kRounds = 60;
  for (int round = 0; round < kRounds; ++round) {
    struct Round {
      BodyCount count;
      TestThread thread{[this](TestThread&) { count.Body(); }};
      CEventManual go;
      CEventManual allDone;
      std::atomic<int> done{0};
      std::vector<std::thread> callers;
    };
    auto state = std::make_unique<Round>();
    Round& r = *state;
    r.count.thread = &r.thread;
    const int kCallers = 3;
    for (int caller = 0; caller < kCallers; ++caller) {
      const int kind = (round + caller) % 3;
      r.callers.emplace_back([&r, kind, kCallers] {
        r.go.Wait(10000);
        if (kind == 0) {
          EXPECT_TRUE(r.thread.Start(0));
        } else if (kind == 1) {
          EXPECT_TRUE(r.thread.Start(
              new function_callback_vm0<BodyCount>(&r.count, &BodyCount::Body), 0));
        } else {
          r.thread.Stop();
        }
        if (++r.done == kCallers) r.allDone.Set();
      });
    }
    r.go.Set();
    if (r.allDone.Wait(60000) != WAIT_OBJECT_0) {
      // Deadlocked: leave the callers and the object alone rather than destroy them under them.
      for (std::thread& caller : r.callers) caller.detach();
      state.release();
      FAIL() << "concurrent Start/Stop calls did not return (round " << round << ")";
    }
    for (std::thread& caller : r.callers) caller.join();
    r.thread.Stop();
    EXPECT_EQ(0, r.count.live.load()) << "a body still runs after Stop (round " << round << ")";
    EXPECT_LE(r.count.most.load(), 1) << "two bodies ran at once (round " << round << ")";
    if (HasFailure()) return;
  }
}

}  // namespace
