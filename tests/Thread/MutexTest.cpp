// CMutex: the answers of Create within one process and across processes, waits, Close.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Base/Thread/CEvent.h"
#include "Base/Thread/CMutex.h"
#include "common/TestSupport.h"

namespace {

using namespace Marrowstone::Base::Thread;

std::string UniqueName(const std::string& base) {
  return "ms-test-" + base + "-" + std::to_string(GetCurrentProcessId());
}

TEST(Mutex, SecondCreateOfANameAnswersTwoUntilEveryHandleIsClosed) {
  const std::string name = UniqueName("same-process");
  CMutex first, second;
  EXPECT_EQ(1, first.Create(name.c_str()));
  EXPECT_EQ(2, second.Create(name.c_str()));
  first.Close();
  EXPECT_EQ(2, CMutex().Create(name.c_str()));  // `second` still holds a handle
  second.Close();
  CMutex third;
  EXPECT_EQ(1, third.Create(name.c_str()));
}

TEST(Mutex, NamesMayHoldAnyCp932CharactersAndSlashes) {
  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string names[] = {
      "C:/GAMES/SETUP.EXE-" + pid,
      "\x83\x5c\x83\x74\x83\x67-" + pid,       // second bytes 0x5C and 0x74
      "\x88\xc0\x91\x53/\x95\x5c\x8e\xa6-" + pid,  // kanji with a 0x5C second byte, a slash
      std::string(240, 'n') + pid,
  };
  for (const std::string& name : names) {
    CMutex first, second;
    EXPECT_EQ(1, first.Create(name.c_str())) << name;
    EXPECT_EQ(2, second.Create(name.c_str())) << name;
  }
}

TEST(Mutex, CreateTwiceOnOneObjectClosesTheFirstHandle) {
  const std::string a = UniqueName("twice-a"), b = UniqueName("twice-b");
  CMutex mutex;
  EXPECT_EQ(1, mutex.Create(a.c_str()));
  EXPECT_EQ(1, mutex.Create(b.c_str()));
  EXPECT_EQ(1, CMutex().Create(a.c_str()));  // nobody holds `a` any more
}

TEST(Mutex, RefusedNamesAnswerZero) {
  CMutex mutex;
  SetLastError(0xdeadbeef);
  EXPECT_EQ(0, mutex.Create(std::string(MAX_PATH + 1, 'l').c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
  EXPECT_EQ(0u, mutex.Wait(0));  // no handle
  mutex.Close();
}

TEST(Mutex, CloseReleasesOneCountOfTheOwner) {
  const std::string name = UniqueName("counts");
  CMutex owner;
  ASSERT_EQ(1, owner.Create(name.c_str()));
  EXPECT_EQ(WAIT_OBJECT_0, owner.Wait(0));  // ownership is re-entrant: two counts now
  CMutex other;
  ASSERT_EQ(2, other.Create(name.c_str()));
  owner.Close();  // one count released, the handle closed: still owned by this thread
  DWORD result = WAIT_FAILED;
  std::thread([&] { result = other.Wait(100); }).join();
  EXPECT_EQ(WAIT_TIMEOUT, result);
}

TEST(Mutex, ReleasedMutexPassesToTheWaitingThread) {
  const std::string name = UniqueName("handover");
  CMutex owner;
  ASSERT_EQ(1, owner.Create(name.c_str()));
  CEvent waiting;
  DWORD result = WAIT_FAILED;
  std::thread other([&] {
    CMutex mine;
    mine.Create(name.c_str());
    waiting.Set();
    result = mine.Wait(10000);
  });
  ASSERT_EQ(WAIT_OBJECT_0, waiting.Wait(10000));
  owner.Close();
  other.join();
  EXPECT_EQ(WAIT_OBJECT_0, result);
}

// Holds the named mutex args[0] (owned, or with args[3] == "open" only open), says so by
// creating the file args[1], and ends when it may own the mutex args[2] (which the parent owns
// until then).
MS_TEST_CHILD(HoldNamedMutex) {
  if (args.size() != 4) return 2;
  CMutex held;
  HANDLE open = nullptr;
  if (args[3] == "open") {
    open = CreateMutexA(nullptr, FALSE, args[0].c_str());
    if (!open || GetLastError() != ERROR_SUCCESS) return 3;
  } else if (held.Create(args[0].c_str()) != 1) {
    return 3;
  }
  CMutex gate;
  if (gate.Create(args[2].c_str()) != 2) return 5;
  if (!TestSupport::WriteFileBytes(args[1], "ready")) return 4;
  const DWORD waited = gate.Wait(30000);
  if (open) CloseHandle(open);
  return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED ? 0 : 6;
}

TEST(Mutex, NameHeldByAnotherProcessAnswersTwoUntilItEnds) {
  for (const std::string mode : {"own", "open"}) {
    SCOPED_TRACE(mode);
    TestSupport::TempDir dir;
    const std::string name = UniqueName("cross-process-" + mode);
    const std::string gateName = UniqueName("cross-process-gate-" + mode);
    const std::string ready = dir / "ready";
    CMutex gate;
    ASSERT_EQ(1, gate.Create(gateName.c_str()));
    HANDLE child = TestSupport::StartChild("HoldNamedMutex", {name, ready, gateName, mode});
    ASSERT_NE(nullptr, child);
    ASSERT_TRUE(TestSupport::WaitForFile(ready, 10000));

    {
      CMutex probe;
      EXPECT_EQ(2, probe.Create(name.c_str()));
      // Owned by the child: this process waits in vain. Only open there: this wait owns it.
      const DWORD expected = mode == "own" ? WAIT_TIMEOUT : WAIT_OBJECT_0;
      EXPECT_EQ(expected, probe.Wait(0));
      // Close (whose release fails when not owned) must not end the child's ownership.
    }
    {
      CMutex probe;
      EXPECT_EQ(2, probe.Create(name.c_str()));
    }

    gate.Close();  // lets the child end
    EXPECT_EQ(0, TestSupport::WaitChild(child, 10000));
    CloseHandle(child);
    CMutex after;
    EXPECT_EQ(1, after.Create(name.c_str()));
  }
}

}  // namespace
