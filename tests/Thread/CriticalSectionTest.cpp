// CCriticalSection and CCriticalLock: nesting counts, the reports of unbalanced use, and that the
// section really is free when the counts say so.
#include <gtest/gtest.h>

#include <thread>

#include "Base/Thread/CCriticalLock.h"
#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/CEvent.h"
#include "Texts/ThreadTexts.h"
#include "Thread/ReportCapture.h"

namespace {

using namespace Marrowstone::Base::Thread;
using Lines = std::vector<std::string>;

// Whether another thread can enter the section now (it leaves it again at once).
bool FreeForOtherThread(ICriticalSection& section) {
  CEvent entered;
  std::thread other([&] {
    section.Enter();
    entered.Set();
    section.Leave();
  });
  const bool free = entered.Wait(10000) == WAIT_OBJECT_0;
  other.join();
  return free;
}

// A section that counts what a lock does to it.
class CountingSection : public ICriticalSection {
 public:
  void Enter() override { ++entered; }
  void Leave() override { ++left; }
  int entered = 0;
  int left = 0;
};

TEST(CriticalSectionTexts, AreTheCp932Bytes) {
  EXPECT_STREQ(
      "CCriticalSection::Leave() Enter()\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x82\xcc"
      "\x82\xc9Leave()\x82\xaa\x8c\xc4\x82\xd1\x8fo\x82\xb3\x82\xea\x82\xbd\x81"
      "B",
      Texts::CriticalSectionLeaveNotEntered);
}

TEST(CriticalSection, LeaveWithoutEnterReportsOnceAndStaysUsable) {
  TestSupport::ReportCapture reports;
  CCriticalSection section;
  section.Leave();
  EXPECT_EQ(Lines{Texts::CriticalSectionLeaveNotEntered}, reports.Take());

  section.Enter();
  section.Leave();
  EXPECT_TRUE(reports.Take().empty());
  EXPECT_TRUE(FreeForOtherThread(section));
}

TEST(CriticalSection, IsReentrantAndFreeOnlyAfterTheLastLeave) {
  TestSupport::ReportCapture reports;
  CCriticalSection section;
  section.Enter();
  section.Enter();
  section.Leave();
  CEvent entered;
  std::thread other([&] {
    section.Enter();
    entered.Set();
    section.Leave();
  });
  EXPECT_EQ(WAIT_TIMEOUT, entered.Wait(50));  // still held once
  section.Leave();
  EXPECT_EQ(WAIT_OBJECT_0, entered.Wait(10000));
  other.join();
  EXPECT_TRUE(reports.Take().empty());
}

TEST(CriticalSection, HeldByAnotherThreadBlocksUntilLeft) {
  CCriticalSection section;
  CEvent entered, release, done;
  std::thread holder([&] {
    section.Enter();
    entered.Set();
    release.Wait(10000);
    section.Leave();
  });
  ASSERT_EQ(WAIT_OBJECT_0, entered.Wait(10000));
  std::thread waiter([&] {
    section.Enter();
    done.Set();
    section.Leave();
  });
  EXPECT_EQ(WAIT_TIMEOUT, done.Wait(50));  // still held by the first thread
  release.Set();
  EXPECT_EQ(WAIT_OBJECT_0, done.Wait(10000));
  holder.join();
  waiter.join();
}

TEST(CriticalSection, DestroyedWhileEnteredReportsOnceAndLeavesAsOftenAsEntered) {
  TestSupport::ReportCapture reports;
  {
    CCriticalSection section;
    section.Enter();
    section.Enter();
  }
  // One report; a third Leave would have added the Leave report.
  EXPECT_EQ(Lines{Texts::CriticalSectionDestroyedEntered}, reports.Take());
}

TEST(CriticalLock, BalancesItsSectionExactly) {
  TestSupport::ReportCapture reports;
  CountingSection section;
  {
    CCriticalLock lock(&section);
    lock.Enter();
    lock.Enter();
    lock.Leave();
    EXPECT_EQ(3, section.entered);
    EXPECT_EQ(1, section.left);
  }
  EXPECT_EQ(3, section.left);
  EXPECT_TRUE(reports.Take().empty());
}

TEST(CriticalLock, LeftScopeDoesNotTouchTheSectionAgain) {
  TestSupport::ReportCapture reports;
  CCriticalSection section;
  {
    CCriticalLock lock(&section);
    lock.Leave();
    EXPECT_TRUE(FreeForOtherThread(section));
  }
  // The section's own count stayed balanced: no "Leave without Enter" from it.
  EXPECT_TRUE(reports.Take().empty());
  EXPECT_TRUE(FreeForOtherThread(section));
}

TEST(CriticalLock, LeaveBeyondItsEntersReportsAndLeavesNothing) {
  TestSupport::ReportCapture reports;
  CountingSection section;
  {
    CCriticalLock lock(&section);
    lock.Leave();
    lock.Leave();
    EXPECT_EQ(Lines{Texts::CriticalLockLeaveNotEntered}, reports.Take());
  }
  EXPECT_EQ(1, section.entered);
  EXPECT_EQ(1, section.left);
  EXPECT_TRUE(reports.Take().empty());
}

TEST(CriticalLock, NullSectionIsReportedOnceAndOnlyCounts) {
  TestSupport::ReportCapture reports;
  {
    CCriticalLock lock(nullptr);
    EXPECT_EQ(Lines{Texts::CriticalLockNullSection}, reports.Take());
    lock.Enter();
    lock.Leave();
    lock.Leave();
    EXPECT_TRUE(reports.Take().empty());  // two enters, two leaves: balanced
    lock.Enter();
  }
  EXPECT_TRUE(reports.Take().empty());
}

}  // namespace
