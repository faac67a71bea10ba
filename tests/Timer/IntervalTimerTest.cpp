// The interval timer: ids, firing order and counts, pause and resume, removal, ownership of the
// callbacks. Waits are on events with generous time-outs; time bounds are wide, so that only a
// wrong rule (not a slow machine) can break them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "Base/Template/function_callback_vm0.h"
#include "Base/Timer/CIntervalTimer.h"
#include "common/TestSupport.h"

namespace {

using Marrowstone::Base::Template::function_callback;
using Marrowstone::Base::Template::function_callback_vm0;
using Marrowstone::Base::Timer::CIntervalTimer;

constexpr auto kPatience = std::chrono::seconds(10);

// Records the firings of one or more timers (in firing order, with their clock time) and lets the
// test wait for a number of them.
class Probe {
 public:
  explicit Probe(int tag = 0) : m_Tag(tag) {}

  function_callback* Callback() { return new function_callback_vm0<Probe>(this, &Probe::Fire); }

  // Runs on the timer thread before the firing is counted.
  void SetAction(std::function<void()> action) { m_Action = std::move(action); }

  void Fire() {
    if (m_Action) m_Action();
    const DWORD now = timeGetTime();
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Times.push_back(now);
    if (m_Order != nullptr) m_Order->push_back(m_Tag);
    m_Changed.notify_all();
  }

  bool WaitFor(size_t firings) {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Changed.wait_for(lock, kPatience, [&] { return m_Times.size() >= firings; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Times.size();
  }
  std::vector<DWORD> Times() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Times;
  }
  // Shared order log (each probe appends its tag); the probes must share one mutex for it, so
  // the log is only read after the firings it records have been awaited.
  void LogOrderTo(std::vector<int>* order) { m_Order = order; }

 private:
  int m_Tag;
  std::function<void()> m_Action;
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  std::vector<DWORD> m_Times;
  std::vector<int>* m_Order = nullptr;
};

// A callback object that counts its destructions, to check who owns the callbacks.
class CountedCallback : public function_callback {
 public:
  explicit CountedCallback(std::atomic<int>* destroyed) : m_Destroyed(destroyed) {}
  ~CountedCallback() override { ++*m_Destroyed; }
  void Invoke() override {}

 private:
  std::atomic<int>* m_Destroyed;
};

// A one-shot timer added now fires only after the timer thread has merged it and walked the
// active list up to it; after two such passes every timer that was due has had its chance.
void WaitForTwoPasses(CIntervalTimer& timer) {
  for (int pass = 0; pass < 2; ++pass) {
    Probe sentinel;
    timer.AddTimer(sentinel.Callback(), 0, 0, 1);
    ASSERT_TRUE(sentinel.WaitFor(1)) << "the timer thread did not come round";
  }
}

// Whether the timer is gone from the lists within a generous number of passes of the timer
// thread, so that a broken removal fails instead of hanging the test; then WaitTimerRemoved must
// return at once.
bool WaitRemovedWithin(CIntervalTimer& timer, int id) {
  for (int pass = 0; pass < 100; ++pass) {
    if (!timer.IsListedForTesting(id)) {
      timer.WaitTimerRemoved(id);
      return true;
    }
    WaitForTwoPasses(timer);
  }
  return false;
}

// A millisecond clock that moves only when the test moves it, for the timer's clock seam.
class ManualClock {
 public:
  explicit ManualClock(CIntervalTimer& timer, DWORD start) : m_Timer(timer) {
    Time() = start;
    timer.SetClockForTesting(&ManualClock::Now);
  }
  ~ManualClock() { m_Timer.SetClockForTesting(nullptr); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  // Moves the clock on, then lets the timer thread walk its timers twice at the new time.
  void Advance(DWORD milliseconds) {
    Time() += milliseconds;
    WaitForTwoPasses(m_Timer);
  }

 private:
  static std::atomic<DWORD>& Time() {
    static std::atomic<DWORD> time{0};
    return time;
  }
  static DWORD Now() { return Time().load(); }

  CIntervalTimer& m_Timer;
};

TEST(IntervalTimer, ThreadRunsAtHighestPriority) {
  CIntervalTimer timer;
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_EQ(timer.GetPriority(), THREAD_PRIORITY_HIGHEST);
}

TEST(IntervalTimer, IdsStartAtTwoAndWrapPastZero) {
  CIntervalTimer timer;
  Probe probe;
  EXPECT_EQ(timer.AddTimer(nullptr, 0, 0, 1), 0) << "a null callback is refused";
  EXPECT_EQ(timer.AddTimer(probe.Callback(), 100000, 0, 1), 2) << "the refusal used no id";
  EXPECT_EQ(timer.AddTimer(probe.Callback(), 100000, 0, 1), 3);

  timer.SetLastIdForTesting(static_cast<int>(0xFFFFFFFBu));
  std::vector<DWORD> ids;
  for (int i = 0; i < 4; ++i) {
    ids.push_back(static_cast<DWORD>(timer.AddTimer(probe.Callback(), 100000, 0, 1)));
  }
  EXPECT_EQ(ids, (std::vector<DWORD>{0xFFFFFFFCu, 0xFFFFFFFDu, 1u, 2u}));

  timer.SetLastIdForTesting(0x7FFFFFFF);  // past INT_MAX the arithmetic must not overflow
  EXPECT_EQ(static_cast<DWORD>(timer.AddTimer(probe.Callback(), 100000, 0, 1)), 0x80000000u);
  timer.RemoveAllTimers();
  timer.WaitTimerRemoved(12345);  // no such timer: returns at once
  EXPECT_EQ(probe.Count(), 0u);
}

TEST(IntervalTimer, OneShotFiresOnceAndIsRemoved) {
  CIntervalTimer timer;
  Probe probe;
  const DWORD added = timeGetTime();
  const int id = timer.AddTimer(probe.Callback(), 20, 0, 1);
  ASSERT_TRUE(probe.WaitFor(1));
  EXPECT_GE(probe.Times()[0] - added, 19u) << "fired before its first delay";
  EXPECT_TRUE(WaitRemovedWithin(timer, id)) << "a used-up timer stays in the lists";
  WaitForTwoPasses(timer);
  EXPECT_EQ(probe.Count(), 1u);
}

TEST(IntervalTimer, CountedTimerFiresThreeTimesApartAndGoes) {
  CIntervalTimer timer;
  Probe probe;
  const DWORD added = timeGetTime();
  const int id = timer.AddTimer(probe.Callback(), 100, 30, 3);
  ASSERT_TRUE(probe.WaitFor(3));
  EXPECT_TRUE(WaitRemovedWithin(timer, id));
  WaitForTwoPasses(timer);
  const std::vector<DWORD> times = probe.Times();
  ASSERT_EQ(times.size(), 3u);
  EXPECT_GE(times[0] - added, 99u);
  EXPECT_LT(times[0] - added, 5000u);
  // Each interval counts from the previous firing (1 ms of clock granularity allowed).
  EXPECT_GE(times[1] - times[0], 29u);
  EXPECT_GE(times[2] - times[1], 29u);
  EXPECT_LT(times[2] - times[0], 5000u);
}

TEST(IntervalTimer, UnlimitedTimerKeepsFiringUntilRemoved) {
  CIntervalTimer timer;
  Probe probe;
  const int id = timer.AddTimer(probe.Callback(), 0, 0, 0);
  ASSERT_TRUE(probe.WaitFor(20));
  timer.RemoveTimer(id);
  ASSERT_TRUE(WaitRemovedWithin(timer, id));
  const size_t count = probe.Count();
  WaitForTwoPasses(timer);
  EXPECT_EQ(probe.Count(), count) << "fired after its removal had been completed";
}

TEST(IntervalTimer, DueTimersFireInTheOrderTheyWereAdded) {
  CIntervalTimer timer;
  std::vector<int> order;
  Probe late(9), a(1), b(2), c(3);
  for (Probe* probe : {&late, &a, &b, &c}) probe->LogOrderTo(&order);
  // The late one is added first but is due last.
  timer.AddTimer(late.Callback(), 300, 0, 1);
  timer.AddTimer(a.Callback(), 0, 0, 1);
  timer.AddTimer(b.Callback(), 0, 0, 1);
  timer.AddTimer(c.Callback(), 0, 0, 1);
  ASSERT_TRUE(late.WaitFor(1));
  ASSERT_TRUE(c.WaitFor(1));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 9}));
}

// Runs on the timer thread: the callback removes its own timer; that firing completes, and no
// further one follows.
TEST(IntervalTimer, RemovalFromInsideTheCallback) {
  CIntervalTimer timer;
  Probe probe;
  std::atomic<int> id{0};
  std::mutex idLock;
  std::condition_variable idKnown;
  probe.SetAction([&] {
    std::unique_lock<std::mutex> lock(idLock);
    idKnown.wait_for(lock, kPatience, [&] { return id.load() != 0; });
    timer.RemoveTimer(id.load());
  });
  {
    const int added = timer.AddTimer(probe.Callback(), 0, 1, 0);
    std::lock_guard<std::mutex> lock(idLock);
    id = added;
    idKnown.notify_all();
  }
  ASSERT_TRUE(probe.WaitFor(1));
  EXPECT_TRUE(WaitRemovedWithin(timer, id.load()));
  WaitForTwoPasses(timer);
  EXPECT_EQ(probe.Count(), 1u);
}

// While the timer thread is held inside a callback it cannot merge, so a timer added and removed
// meanwhile is deleted from the pending list without ever firing.
TEST(IntervalTimer, AddedThenRemovedBeforeTheMergeNeverFires) {
  CIntervalTimer timer;
  std::mutex gateLock;
  std::condition_variable gate;
  bool inside = false, release = false;
  Probe blocker;
  blocker.SetAction([&] {
    std::unique_lock<std::mutex> lock(gateLock);
    inside = true;
    gate.notify_all();
    gate.wait_for(lock, kPatience, [&] { return release; });
  });
  timer.AddTimer(blocker.Callback(), 0, 0, 1);
  {
    std::unique_lock<std::mutex> lock(gateLock);
    ASSERT_TRUE(gate.wait_for(lock, kPatience, [&] { return inside; }));
  }
  Probe never;
  const int id = timer.AddTimer(never.Callback(), 0, 0, 0);
  timer.RemoveTimer(id);
  {
    std::lock_guard<std::mutex> lock(gateLock);
    release = true;
    gate.notify_all();
  }
  EXPECT_TRUE(WaitRemovedWithin(timer, id));
  WaitForTwoPasses(timer);
  EXPECT_EQ(never.Count(), 0u);
}

// A 1000 ms timer paused 400 ms in and resumed later fires 600 ms after the resume: not while
// paused, not at once (the pause would have been ignored) and not 1000 ms after (progress lost).
TEST(IntervalTimer, PauseKeepsTheProgressMadeBeforeIt) {
  CIntervalTimer timer;
  ManualClock clock(timer, 5000);
  Probe probe;
  const int id = timer.AddTimer(probe.Callback(), 1000, 0, 1);
  clock.Advance(400);
  timer.PauseTimer(id);
  clock.Advance(900);  // past the first delay: a timer that ignored the pause would fire now
  EXPECT_EQ(probe.Count(), 0u) << "fired while paused";
  timer.ResumeTimer(id);
  clock.Advance(599);
  EXPECT_EQ(probe.Count(), 0u) << "fired before the 600 ms left at the pause";
  clock.Advance(1);
  EXPECT_TRUE(probe.WaitFor(1)) << "did not fire when the 600 ms were up";
}

// A second pause of a paused timer changes nothing; the one resume counts from the first pause.
// The clock wraps past zero on the way, as timeGetTime does after 49.7 days.
TEST(IntervalTimer, SecondPauseKeepsTheFirstPauseTime) {
  CIntervalTimer timer;
  ManualClock clock(timer, 0xFFFFFF00u);
  Probe probe;
  const int id = timer.AddTimer(probe.Callback(), 1000, 0, 1);
  clock.Advance(200);
  timer.PauseTimer(id);
  clock.Advance(500);
  timer.PauseTimer(id);
  clock.Advance(200);
  timer.ResumeTimer(id);
  // 800 ms remain after the resume; with the second pause's time it would be 300.
  clock.Advance(799);
  EXPECT_EQ(probe.Count(), 0u) << "the second pause replaced the first one's time";
  clock.Advance(1);
  EXPECT_TRUE(probe.WaitFor(1)) << "did not fire when the 800 ms were up";
}

TEST(IntervalTimer, CallbacksAreOwnedAndDeletedOnce) {
  std::atomic<int> destroyed{0};
  {
    CIntervalTimer timer;
    const int removed = timer.AddTimer(new CountedCallback(&destroyed), 100000, 0, 0);
    timer.AddTimer(new CountedCallback(&destroyed), 100000, 0, 0);
    timer.AddTimer(new CountedCallback(&destroyed), 0, 0, 1);
    timer.RemoveTimer(removed);
    ASSERT_TRUE(WaitRemovedWithin(timer, removed));
    WaitForTwoPasses(timer);
    EXPECT_EQ(destroyed, 2) << "the removed and the used-up callback go with their entries";
  }
  EXPECT_EQ(destroyed, 3) << "destruction deletes the callbacks still held";
}

TEST(IntervalTimer, DestructionStopsTheThreadWithTimersPending) {
  Probe probe;
  auto timer = std::make_unique<CIntervalTimer>();
  timer->AddTimer(probe.Callback(), 100000, 0, 0);
  timer->AddTimer(probe.Callback(), 0, 1000000, 0);
  ASSERT_TRUE(probe.WaitFor(1));
  timer.reset();
  EXPECT_EQ(probe.Count(), 1u);
}

}  // namespace
