// CEvent (auto-reset) and CEventManual: the state flag, which waits pass, time-outs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Base/Thread/CEvent.h"
#include "Base/Thread/CEventManual.h"

namespace {

using namespace Marrowstone::Base::Thread;

// Wait(0) only polls.
TEST(Event, AutoResetWaitConsumesTheSignalButIsSetStaysTrue) {
  CEvent event;
  EXPECT_NE(nullptr, event.GetHandle());
  EXPECT_FALSE(event.IsSet());
  EXPECT_EQ(WAIT_TIMEOUT, event.Wait(0));

  event.Set();
  EXPECT_TRUE(event.IsSet());
  DWORD waited = WAIT_FAILED;
  // The waiting thread takes the auto-reset signal.
  std::thread waiter([&] { waited = event.Wait(10000); });
  waiter.join();
  EXPECT_EQ(WAIT_OBJECT_0, waited);
  EXPECT_EQ(WAIT_TIMEOUT, event.Wait(0));  // the signal was taken by the waiter
  EXPECT_TRUE(event.IsSet());              // but the flag follows Set/Reset only

  event.Reset();
  EXPECT_FALSE(event.IsSet());
}

// The handshake only shows that the waiter started. Whether Set comes before or during its
// infinite wait, the wait must pass.
TEST(Event, SetReleasesAThreadWaitingWithoutTimeOut) {
  CEvent event, waiting;
  DWORD waited = WAIT_FAILED;
  std::thread waiter([&] {
    waiting.Set();
    waited = event.Wait(INFINITE);
  });
  ASSERT_EQ(WAIT_OBJECT_0, waiting.Wait(10000));
  event.Set();
  waiter.join();
  EXPECT_EQ(WAIT_OBJECT_0, waited);
}

TEST(Event, TimeOutIsReportedDistinctlyAndAfterTheTime) {
  // Both kinds are used through a CEvent pointer and deleted through it.
  for (CEvent* event : {static_cast<CEvent*>(new CEvent), static_cast<CEvent*>(new CEventManual)}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WAIT_TIMEOUT, event->Wait(60));
    // Not a speed check: a wait that returned at once would not have waited at all.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    delete event;
  }
}

// Four waiters all pass on one Set, and the event is still signalled afterwards.
TEST(EventManual, StaysSignalledForEveryWaitUntilReset) {
  CEventManual event;
  EXPECT_FALSE(event.IsSet());
  EXPECT_EQ(WAIT_TIMEOUT, event.Wait(0));
  event.Set();
  std::vector<std::thread> waiters;
  std::vector<DWORD> results(4, WAIT_FAILED);
  for (size_t i = 0; i < results.size(); ++i) {
    waiters.emplace_back([&, i] { results[i] = event.Wait(10000); });
  }
  for (auto& waiter : waiters) waiter.join();
  for (DWORD result : results) EXPECT_EQ(WAIT_OBJECT_0, result);
  EXPECT_EQ(WAIT_OBJECT_0, event.Wait(0));
  EXPECT_TRUE(event.IsSet());

  event.Reset();
  EXPECT_FALSE(event.IsSet());
  EXPECT_EQ(WAIT_TIMEOUT, event.Wait(0));
}

TEST(EventManual, ReleasesEveryWaiterBlockedBeforeTheSet) {
  CEventManual event;
  CEvent ready;
  std::vector<std::thread> waiters;
  std::vector<DWORD> results(3, WAIT_FAILED);
  for (size_t i = 0; i < results.size(); ++i) {
    // ready is auto-reset, so each loop pass waits for its own thread's Set before starting the
    // next thread.
    waiters.emplace_back([&, i] {
      ready.Set();
      results[i] = event.Wait(INFINITE);
    });
    ASSERT_EQ(WAIT_OBJECT_0, ready.Wait(10000));
  }
  event.Set();
  for (auto& waiter : waiters) waiter.join();
  for (DWORD result : results) EXPECT_EQ(WAIT_OBJECT_0, result);
}

TEST(Event, CloseAndCreateAgainKeepTheKind) {
  CEvent automatic;
  CEventManual manual;
  automatic.Close();
  manual.Close();
  EXPECT_EQ(nullptr, automatic.GetHandle());
  // The preset error value proves that Wait itself set ERROR_INVALID_HANDLE.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(WAIT_FAILED, automatic.Wait(0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  automatic.Set();  // on no event: only the flag changes
  EXPECT_TRUE(automatic.IsSet());

  // Create returns the new handle, which GetHandle then gives too. The second pair of waits shows
  // each kind kept: the automatic signal is spent after one wait, while the manual one stays.
  const HANDLE created = automatic.Create();
  ASSERT_NE(nullptr, created);
  EXPECT_EQ(created, automatic.GetHandle());
  ASSERT_NE(nullptr, manual.Create());
  automatic.Set();
  manual.Set();
  EXPECT_EQ(WAIT_OBJECT_0, automatic.Wait(0));
  EXPECT_EQ(WAIT_TIMEOUT, automatic.Wait(0));
  EXPECT_EQ(WAIT_OBJECT_0, manual.Wait(0));
  EXPECT_EQ(WAIT_OBJECT_0, manual.Wait(0));
}

}  // namespace
