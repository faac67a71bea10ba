// The Win32 synchronisation calls as the framework relies on them, checked against Wine and
// against our layer alike: results and last-error codes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/TestSupport.h"

namespace {

std::string UniqueName(const std::string& base) {
  return "ms-layer-" + base + "-" + std::to_string(GetCurrentProcessId());
}

// ------------------------------------------------------------------ critical sections

TEST(CriticalSectionLayer, ExcludesOtherThreadsAndIsReentrant) {
  // The reads and writes of counter are split into two steps, so a missed exclusion loses updates
  // and the total of 4 threads × 5000 rounds = 20000 comes out short; each round enters twice and
  // must leave twice, which tests that the owning thread may re-enter.
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        EnterCriticalSection(&section);
        EnterCriticalSection(&section);
        const long seen = counter;
        counter = seen + 1;
        LeaveCriticalSection(&section);
        LeaveCriticalSection(&section);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(20000, counter);
  DeleteCriticalSection(&section);
}

// The main thread holds the section at a recursion count of 2 (Enter plus a successful TryEnter),
// so it needs both Leave calls before another thread can take it.
TEST(CriticalSectionLayer, TryEnterFailsOnlyForOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  BOOL other = TRUE;
  // A second thread is refused while the main thread owns the section, even though that owner may
  // re-enter freely.
  std::thread([&] { other = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(other);
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  std::thread([&] {
    other = TryEnterCriticalSection(&section);
    // The thread leaves again on success, so DeleteCriticalSection never runs on a section that is
    // still held.
    if (other) LeaveCriticalSection(&section);
  }).join();
  EXPECT_TRUE(other);
  DeleteCriticalSection(&section);
}

// ------------------------------------------------------------------ events

TEST(EventLayer, AutoResetPassesOneWaitPerSet) {
  // Auto-reset (bManualReset FALSE) and created signalled (bInitialState TRUE), so exactly one
  // zero-timeout wait passes before the next SetEvent.
  HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(nullptr, event);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));  // initially set
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
  EXPECT_TRUE(SetEvent(event));
  EXPECT_TRUE(SetEvent(event));  // setting twice is still one signal
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
  EXPECT_TRUE(SetEvent(event));
  // ResetEvent drops a pending signal that no wait has consumed yet.
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
  EXPECT_TRUE(CloseHandle(event));
}

TEST(EventLayer, ManualResetStaysSetAndWakesEveryWaiter) {
  // Manual-reset and created clear; a waiter passes whether it blocks before SetEvent or arrives
  // after it, because the event stays set.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, event);
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++passed;
    });
  }
  EXPECT_TRUE(SetEvent(event));
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(3, passed.load());
  // Waking all three waiters did not clear a manual-reset event; only ResetEvent does.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 10));
  EXPECT_TRUE(CloseHandle(event));
}

// An empty name counts as no name: the second creation reports ERROR_SUCCESS rather than
// ERROR_ALREADY_EXISTS, and signalling first leaves second clear.
TEST(EventLayer, CreationSetsLastErrorAndEmptyNameIsUnnamed) {
  SetLastError(0xdeadbeef);
  HANDLE first = CreateEventA(nullptr, FALSE, FALSE, "");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  SetLastError(0xdeadbeef);
  HANDLE second = CreateEventA(nullptr, FALSE, FALSE, "");
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  EXPECT_TRUE(SetEvent(first));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(second, 0));  // two events
  CloseHandle(first);
  CloseHandle(second);

  // Named events are not part of the layer.
  const std::string name = UniqueName("event");
  HANDLE named = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
  MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Posix, named != nullptr)
      << "named events are refused off Windows";
  // The named creation can return null where it is refused, hence the guarded close.
  if (named) CloseHandle(named);
}

TEST(EventLayer, WrongOrDeadHandlesFailWithInvalidHandle) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  // Null, a live handle of the wrong kind (a mutex) and a closed event must all give
  // ERROR_INVALID_HANDLE, and the sentinel set beforehand proves the error was actually written.
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), mutex, closed}) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SetEvent(bad));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ResetEvent(bad));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  }
  SetLastError(0xdeadbeef);
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(closed, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  SetLastError(0xdeadbeef);
  // Closing an already closed handle fails again with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(CloseHandle(closed));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  CloseHandle(mutex);
}

// ------------------------------------------------------------------ mutexes

TEST(MutexLayer, OwnershipCountsAndNonOwners) {
  // Created owned, so the count is 1; the recursive wait on the next line raises it to 2.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
  ASSERT_NE(nullptr, mutex);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));  // count 2

  DWORD otherWait = WAIT_FAILED, otherError = 0;
  BOOL otherRelease = TRUE;
  std::thread([&] {
    // The other thread can neither take the mutex within 20 ms nor release it, since only the
    // owning thread may release.
    otherWait = WaitForSingleObject(mutex, 20);
    SetLastError(0xdeadbeef);
    otherRelease = ReleaseMutex(mutex);
    otherError = GetLastError();
  }).join();
  EXPECT_EQ(WAIT_TIMEOUT, otherWait);
  EXPECT_FALSE(otherRelease);
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_OWNER), otherError);

  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  SetLastError(0xdeadbeef);
  // Two releases matched the count of 2, so a third finds no ownership left.
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_OWNER), GetLastError());

  // That thread exits still owning the mutex, which is what makes the next wait in the main thread
  // report WAIT_ABANDONED.
  std::thread([&] { otherWait = WaitForSingleObject(mutex, 10000); }).join();
  EXPECT_EQ(WAIT_OBJECT_0, otherWait);
  // That thread ended owning it: abandoned; the next wait owns it and hears of that once.
  EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0));
  // Two releases, one for the abandoned acquisition and one for the recursive wait just after it.
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(CloseHandle(mutex));
}

TEST(MutexLayer, WaitWithoutTimeOutGetsTheReleasedMutex) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, UniqueName("handover").c_str());
  ASSERT_NE(nullptr, mutex);
  HANDLE started = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  DWORD waited = WAIT_FAILED;
  BOOL released = FALSE;
  std::thread other([&] {
    // The started event only shows the thread is running, not that it already blocks; the INFINITE
    // wait takes the mutex whether the release below comes before or after it.
    SetEvent(started);
    waited = WaitForSingleObject(mutex, INFINITE);
    released = ReleaseMutex(mutex);
  });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(started, 10000));
  EXPECT_TRUE(ReleaseMutex(mutex));
  other.join();
  EXPECT_EQ(WAIT_OBJECT_0, waited);
  EXPECT_TRUE(released);
  CloseHandle(started);
  CloseHandle(mutex);
}

TEST(MutexLayer, NamedMutexExistsWhileAnyHandleIsOpen) {
  const std::string name = UniqueName("exists");
  SetLastError(0xdeadbeef);
  HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());

  SetLastError(0xdeadbeef);
  // Same name: a distinct handle to the existing object. bInitialOwner TRUE is ignored here, so
  // the count stays at the 1 from the first creation.
  HANDLE second = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(nullptr, second);
  EXPECT_NE(first, second);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  // Initial ownership was ignored for the existing mutex: one count only.
  EXPECT_TRUE(ReleaseMutex(second));
  SetLastError(0xdeadbeef);
  // The release through second already brought the count to 0, so releasing through first finds no
  // ownership.
  EXPECT_FALSE(ReleaseMutex(first));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_OWNER), GetLastError());

  EXPECT_TRUE(CloseHandle(first));
  SetLastError(0xdeadbeef);
  // Closing first did not remove the name, because second still keeps the object alive.
  HANDLE third = CreateMutexA(nullptr, FALSE, name.c_str());
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  CloseHandle(second);
  CloseHandle(third);

  SetLastError(0xdeadbeef);
  // With second and third closed no handle remains, so the name is free and the creation is new
  // again.
  HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  CloseHandle(again);
}

TEST(MutexLayer, NamedMutexAbandonedByItsThread) {
  const std::string name = UniqueName("abandoned");
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(nullptr, mutex);
  DWORD waited = WAIT_FAILED;
  std::thread([&] { waited = WaitForSingleObject(mutex, 10000); }).join();
  EXPECT_EQ(WAIT_OBJECT_0, waited);
  // The main thread's wait takes the mutex the exited thread abandoned, and the wait reports that
  // fact.
  EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, 10000));
  EXPECT_TRUE(ReleaseMutex(mutex));
  // The mutex was released properly just before, so this thread sees a plain WAIT_OBJECT_0, then
  // exits holding it.
  std::thread([&] { waited = WaitForSingleObject(mutex, 0); }).join();
  EXPECT_EQ(WAIT_OBJECT_0, waited);  // released properly before: not abandoned again
  // (that thread ended owning it again)
  EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, 0));
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

struct NameCase {
  std::string name;
  DWORD error;  // ERROR_SUCCESS: accepted
};

TEST(MutexLayer, NamesAreCheckedAsWindowsDoes) {
  // The pid makes accepted names unique per process, and the length cases subtract pid.size(). For
  // example, with a 4-digit pid, 256 'm' + pid is MAX_PATH (260) characters and is accepted, while
  // 257 + pid is 261 and is refused.
  const std::string pid = std::to_string(GetCurrentProcessId());
  std::string kanji260, kanji261;
  // MAX_PATH repetitions of a two-byte pair. The cases expect each pair to count as one character
  // toward the MAX_PATH limit, not as two bytes.
  for (int i = 0; i < MAX_PATH; ++i) kanji260 += "\x88\x9f";
  kanji261 = kanji260 + "\x88\x9f";
  // A backslash anywhere but after a "Local\" or "Global\" prefix acts as a path separator, and a
  // leading backslash gets a different error than an inner or trailing one. A prefix with nothing
  // after it is ERROR_INVALID_NAME, and forward slashes are plain name characters.
  const NameCase cases[] = {
      {"ms-a\\b" + pid, ERROR_PATH_NOT_FOUND},
      {"ms-x" + pid + "\\", ERROR_PATH_NOT_FOUND},
      {"\\ms-x" + pid, ERROR_BAD_PATHNAME},
      {"Local\\", ERROR_INVALID_NAME},
      {"Global\\", ERROR_INVALID_NAME},
      {"Local\\a\\b" + pid, ERROR_PATH_NOT_FOUND},
      {"LOCAL\\ms-x" + pid, ERROR_PATH_NOT_FOUND},  // the prefixes are case-sensitive
      {"ms-\x83\x5c\x83\x5c" + pid, ERROR_SUCCESS},  // 0x5C as a second byte is no separator
      {"ms/a/b/" + pid, ERROR_SUCCESS},
      {std::string(MAX_PATH - pid.size(), 'm') + pid, ERROR_SUCCESS},
      {std::string(MAX_PATH + 1 - pid.size(), 'm') + pid, ERROR_FILENAME_EXCED_RANGE},
      {kanji260.substr(0, 2 * (MAX_PATH - pid.size())) + pid, ERROR_SUCCESS},
      {kanji261, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const NameCase& test : cases) {
    SetLastError(0xdeadbeef);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, test.name.c_str());
    // On success the last error must be reset to ERROR_SUCCESS, not left at the sentinel; on
    // failure the exact code per case must appear.
    if (test.error == ERROR_SUCCESS) {
      EXPECT_NE(nullptr, mutex) << test.name << " error " << GetLastError();
      EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError()) << test.name;
      if (mutex) CloseHandle(mutex);
    } else {
      EXPECT_EQ(nullptr, mutex) << test.name;
      EXPECT_EQ(test.error, GetLastError()) << test.name;
    }
  }
}

TEST(MutexLayer, NamespacesAndLetterCase) {
  const std::string name = UniqueName("space");
  HANDLE plain = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(nullptr, plain);
  SetLastError(0xdeadbeef);
  HANDLE local = CreateMutexA(nullptr, FALSE, ("Local\\" + name).c_str());
  // "Local\" names the same namespace as no prefix, so this finds the mutex created just above.
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());  // the same namespace
  SetLastError(0xdeadbeef);
  HANDLE global = CreateMutexA(nullptr, FALSE, ("Global\\" + name).c_str());
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());  // another one
  std::string upper = name;
  // The cast to unsigned char keeps toupper defined for bytes above 0x7F.
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  SetLastError(0xdeadbeef);
  HANDLE other = CreateMutexA(nullptr, FALSE, upper.c_str());
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());  // names are case-sensitive
  for (HANDLE handle : {plain, local, global, other}) CloseHandle(handle);

  // Empty names are unnamed: two of them are two mutexes.
  SetLastError(0xdeadbeef);
  HANDLE first = CreateMutexA(nullptr, FALSE, "");
  HANDLE second = CreateMutexA(nullptr, FALSE, "");
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 0));
  DWORD waited = WAIT_FAILED;
  // The main thread already owns first, yet another thread takes second at once, so the two
  // empty-named creations made separate mutexes.
  std::thread([&] { waited = WaitForSingleObject(second, 0); }).join();
  EXPECT_EQ(WAIT_OBJECT_0, waited);
  ReleaseMutex(first);
  CloseHandle(first);
  CloseHandle(second);
}

TEST(MutexLayer, WrongOrDeadHandlesFailWithInvalidHandle) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE closed = CreateMutexA(nullptr, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  // Null, an event, and a closed mutex are each refused by ReleaseMutex with ERROR_INVALID_HANDLE.
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), event, closed}) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(ReleaseMutex(bad));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  }
  SetLastError(0xdeadbeef);
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(closed, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  CloseHandle(event);
}

}  // namespace
