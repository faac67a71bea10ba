// CThreadManager: StopAll and WaitAll over registered threads; the process's manager with real
// CThreads.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "Base/Thread/CEvent.h"
#include "Base/Thread/CEventManual.h"
#include "Base/Thread/CThread.h"
#include "Base/Thread/CThreadManager.h"

namespace {

using namespace Marrowstone::Base::Thread;

// A thread that registers with a given manager, runs until asked to stop, then unregisters, as
// the thread base does with the process's manager.
class ManagedThread : public IThread {
 public:
  explicit ManagedThread(IThreadManager& manager) : m_Manager(manager) {}
  ~ManagedThread() override { Join(); }

  // Starts a thread that runs `body` (default: wait for the stop) between its registration and
  // its unregistration; returns once it is registered.
  void Launch(std::function<void()> body = {}) {
    m_Running = true;
    m_Thread = std::thread([this, body] {
      m_Id = ::GetCurrentThreadId();
      m_Manager.Register(this);
      m_Registered.Set();
      if (body) {
        body();
      } else {
        while (m_Running) m_Stop.Wait(10000);
      }
      m_Manager.Unregister(this);
    });
    m_Registered.Wait(10000);
  }
  void Join() {
    if (m_Thread.joinable()) m_Thread.join();
  }
  int StopRequests() const { return m_StopRequests; }

  void ThreadProc() override {}
  bool Start(int) override { return false; }
  void Stop() override { RequestStop(); }
  void RequestStop() override {
    ++m_StopRequests;
    m_Running = false;
    m_Stop.Set();
  }
  DWORD Suspend() override { return 0; }
  DWORD Resume() override { return 0; }
  bool IsRunning() override { return m_Running; }
  int GetPriority() override { return 0; }
  bool SetPriority(int) override { return false; }
  DWORD GetThreadId() override { return m_Id; }
  void WaitForStop(DWORD) override {}
  void SetId(DWORD id) { m_Id = id; }

 private:
  IThreadManager& m_Manager;
  std::thread m_Thread;
  std::atomic<bool> m_Running{false};
  std::atomic<int> m_StopRequests{0};
  std::atomic<DWORD> m_Id{0};
  CEventManual m_Stop;
  CEvent m_Registered;
};

TEST(ThreadManager, StopAllWithNoThreadsIsTrueOnceThenFalse) {
  CThreadManager manager;
  EXPECT_TRUE(manager.StopAll());
  EXPECT_FALSE(manager.StopAll());
  manager.WaitAll();  // nothing registered: returns at once
}

TEST(ThreadManager, StopAllByTheOnlyRegisteredThreadDoesNotWaitForItself) {
  CThreadManager manager;
  ManagedThread self(manager);
  self.SetId(GetCurrentThreadId());
  manager.Register(&self);
  EXPECT_TRUE(manager.StopAll());
  EXPECT_EQ(0, self.StopRequests());
  manager.Unregister(&self);
}

TEST(ThreadManager, StopAllByARegisteredThreadStopsTheOthersAndItself) {
  CThreadManager manager;
  ManagedThread first(manager), second(manager), caller(manager);
  first.Launch();
  second.Launch();
  std::atomic<bool> result{false};
  caller.Launch([&] { result = manager.StopAll(); });
  caller.Join();  // returns once only the caller is left
  EXPECT_TRUE(result.load());
  first.Join();
  second.Join();
  EXPECT_GE(first.StopRequests(), 1);
  EXPECT_GE(second.StopRequests(), 1);
  EXPECT_GE(caller.StopRequests(), 1);  // its own running flag was cleared too
  EXPECT_FALSE(caller.IsRunning());
  manager.WaitAll();  // everyone has unregistered
}

TEST(ThreadManager, EveryWaitAllReturnsWhenTheLastThreadLeaves) {
  CThreadManager manager;
  ManagedThread worker(manager);
  worker.Launch();
  CEventManual firstDone, secondDone;
  std::thread first([&] {
    manager.WaitAll();
    firstDone.Set();
  });
  std::thread second([&] {
    manager.WaitAll();
    secondDone.Set();
  });
  EXPECT_EQ(WAIT_TIMEOUT, firstDone.Wait(50));  // the worker is still listed
  EXPECT_EQ(WAIT_TIMEOUT, secondDone.Wait(0));
  worker.RequestStop();
  worker.Join();
  EXPECT_EQ(WAIT_OBJECT_0, firstDone.Wait(10000));
  EXPECT_EQ(WAIT_OBJECT_0, secondDone.Wait(10000));
  // Release a waiter that missed the change, so that the threads can be joined.
  ManagedThread release(manager);
  release.Launch([] {});
  release.Join();
  first.join();
  second.join();
}

TEST(ThreadManager, UnregisterRemovesOneEntryAndToleratesStrangers) {
  CThreadManager manager;
  ManagedThread twice(manager), stranger(manager);
  manager.Unregister(&stranger);  // never registered: no change
  manager.Register(&twice);
  manager.Register(&twice);
  manager.Unregister(&twice);

  CEvent done;
  std::thread waiter([&] {
    manager.WaitAll();
    done.Set();
  });
  EXPECT_EQ(WAIT_TIMEOUT, done.Wait(50));  // one entry is left
  manager.Unregister(&twice);
  EXPECT_EQ(WAIT_OBJECT_0, done.Wait(10000));
  waiter.join();
}

// The process's manager with real threads: the only test here that calls its StopAll.
class LoopingThread : public CThread {
 public:
  ~LoopingThread() override { Stop(); }
  void ThreadProc() override {
    while (IsRunning()) WaitForStop(10000);
  }
};

TEST(ThreadManager, ProcessManagerStopsEveryFrameworkThread) {
  // StopAll works once per process: a repeated run of the test has nothing left to show.
  static bool ran = false;
  if (ran) GTEST_SKIP() << "the process's thread manager has stopped its threads already";
  ran = true;
  LoopingThread first, second;
  ASSERT_TRUE(first.Start(0));
  ASSERT_TRUE(second.Start(0));
  CThreadManager* manager = CThreadManager::GetInstance();
  ASSERT_NE(nullptr, manager);
  EXPECT_EQ(manager, CThreadManager::GetInstance());
  EXPECT_TRUE(manager->StopAll());
  EXPECT_FALSE(first.IsRunning());
  EXPECT_FALSE(second.IsRunning());
  manager->WaitAll();  // both have unregistered
  EXPECT_FALSE(manager->StopAll());
}

}  // namespace
