// ThreadLocal values per thread, the thread-local manager, and the per-thread COM counter.
#include <gtest/gtest.h>

#include <thread>

#include "Base/AppFrame/CAppInitializer.h"
#include "Base/Thread/CEvent.h"
#include "Base/Thread/ComInitialize.h"
#include "Base/Thread/ThreadLocal.h"
#include "Base/Thread/ThreadLocalManager.h"

namespace {

using namespace Marrowstone::Base::Thread;

TEST(ThreadLocal, EachThreadHasItsOwnValue) {
  ThreadLocal<int> local;
  EXPECT_EQ(nullptr, local.Get());
  local.Set(5);
  ASSERT_NE(nullptr, local.Get());
  EXPECT_EQ(5, *local.Get());
  local.Set(6);  // overwritten, not added
  EXPECT_EQ(6, *local.Get());

  CEvent stored, released, checked;
  int* otherBefore = reinterpret_cast<int*>(1);
  int otherAfter = 0;
  std::thread other([&] {
    otherBefore = local.Get();
    local.Set(7);
    stored.Set();
    released.Wait(10000);
    otherAfter = local.Get() ? *local.Get() : -1;
  });
  ASSERT_EQ(WAIT_OBJECT_0, stored.Wait(10000));
  EXPECT_EQ(6, *local.Get());
  local.ReleaseCurrentThread();
  EXPECT_EQ(nullptr, local.Get());
  local.ReleaseCurrentThread();  // nothing left: harmless
  released.Set();
  other.join();
  EXPECT_EQ(nullptr, otherBefore);
  EXPECT_EQ(7, otherAfter);  // kept while this thread released its own

  local.ReleaseAll();
  EXPECT_EQ(nullptr, local.Get());
}

// A thread-local that records what the manager tells it.
class Spy : public ThreadLocalBase {
 public:
  void ReleaseCurrentThread() override {}
  void ReleaseAll() override {}
  void SetStartupInstance(bool value) override {
    startup = value;
    ++marks;
  }
  bool startup = false;
  int marks = 0;
};

TEST(ThreadLocalManager, InitializeListMarksTheThreadLocalsThatExist) {
  // The initialize list runs once per process: a repeated run of the test has nothing to show.
  static bool ran = false;
  if (ran) GTEST_SKIP() << "the process's initialize list has run already";
  ran = true;
  ThreadLocalManager* manager = ThreadLocalManager::GetInstance();
  ASSERT_NE(nullptr, manager);
  Spy registered, removed;
  manager->Register(&registered);
  manager->Register(&removed);
  manager->Register(&removed);
  manager->Unregister(&removed);  // every entry of it

  // The manager put its start-up callback into the initialize list when it was created.
  Marrowstone::Base::AppFrame::CAppInitializer::RunInitializeCallbacks();
  EXPECT_TRUE(registered.startup);
  EXPECT_EQ(1, registered.marks);
  EXPECT_EQ(0, removed.marks);

  // A thread-local made after start-up is no start-up instance and unregisters at its end.
  { ThreadLocal<int> late; }
  manager->OnStartup();
  EXPECT_EQ(2, registered.marks);
  manager->Unregister(&registered);
}

TEST(ComCounter, InitialisesOnceAndUninitialisesOncePerThread) {
  // COM's own answers tell how often it was initialised: S_OK only when it was not.
  std::thread([] {
    EXPECT_TRUE(ComInitialize());
    EXPECT_TRUE(ComInitialize());
    EXPECT_EQ(S_FALSE, CoInitialize(nullptr));  // initialised
    CoUninitialize();
    ComUninitialize();
    EXPECT_EQ(S_FALSE, CoInitialize(nullptr));  // still initialised
    CoUninitialize();
    ComUninitialize();
    EXPECT_EQ(S_OK, CoInitialize(nullptr));  // initialised once, uninitialised once
    CoUninitialize();
    ComUninitialize();  // no counter left: nothing
    EXPECT_EQ(S_OK, CoInitialize(nullptr));
    CoUninitialize();
  }).join();
}

}  // namespace
