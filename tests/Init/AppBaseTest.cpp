// The application base, the application manager and the debug output object.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Base/AppFrame/CAppBase.h"
#include "Base/AppFrame/CAppManager.h"
#include "Base/Auxiliary/CDebugWindow.h"
#include "Base/Template/function_callback_vm0.h"
#include "Base/Thread/DebugReport.h"
#include "common/TestSupport.h"
#include "Init/ThreadWatch.h"

namespace {

using Marrowstone::Base::AppFrame::CAppBase;
using Marrowstone::Base::AppFrame::CAppManager;
using Marrowstone::Base::Auxiliary::CDebugWindow;
using Marrowstone::Base::Template::function_callback_vm0;
using Marrowstone::Base::Thread::IThread;

// Yields null when the interval timer is not an IThread, which the first test asserts against
// before using it.
IThread* TimerThreadOf(CAppBase& app) { return dynamic_cast<IThread*>(app.GetIntervalTimer()); }

using InitTest::Signal;

TEST(AppBase, FreshBaseHasNoWindowAndARunningTimer) {
  CAppBase app;
  EXPECT_EQ(app.GetWindow(), nullptr);
  EXPECT_EQ(app.GetWindowHandle(), nullptr);
  // A fresh base defaults to stopping all threads on exit, and its interval timer's thread runs
  // although its own thread was never started.
  EXPECT_TRUE(app.GetStopAllOnExit());
  EXPECT_FALSE(app.IsRunning()) << "the application's own thread is not started";
  ASSERT_NE(TimerThreadOf(app), nullptr);
  EXPECT_TRUE(TimerThreadOf(app)->IsRunning());
  app.SetStopAllOnExit(false);
  EXPECT_FALSE(app.GetStopAllOnExit());

  Signal fired;
  // The timer must accept the callback with a non-zero result and then call Signal::Fire; Wait
  // succeeding shows the timer thread delivered it.
  EXPECT_NE(app.GetIntervalTimer()->AddTimer(
                new function_callback_vm0<Signal>(&fired, &Signal::Fire), 0, 0, 1),
            0);
  EXPECT_TRUE(fired.Wait()) << "the base's timer serves timers";
}

// Without a window the quit request is a WM_CLOSE in the calling thread's own queue.
TEST(AppBase, QuitWithoutWindowPostsToTheCallingThread) {
  MSG message;
  // Draining the queue first ensures the message peeked after Quit is the one Quit posted, not a
  // leftover.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
  CAppBase app;
  EXPECT_FALSE(app.IsQuitRequested());
  app.Quit();
  EXPECT_TRUE(app.IsQuitRequested());
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.hwnd, nullptr);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_CLOSE));
}

// Destroying a base whose own thread never ran returns without waiting for it; its timer's
// thread has ended by then.
TEST(AppBase, DestructionEndsTheTimerThread) {
  // Held in a unique_ptr so destruction happens at a chosen point; the watch is armed before
  // reset, while the timer can still be reached.
  auto app = std::make_unique<CAppBase>();
  InitTest::TimerThreadWatch watch;
  ASSERT_TRUE(watch.Arm(app->GetIntervalTimer()));
  app.reset();
  EXPECT_TRUE(watch.WaitEnded());
}

TEST(AppManager, NoThreadBelongsToAnApplication) {
  CAppManager* manager = CAppManager::GetInstance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager, CAppManager::GetInstance());
  EXPECT_EQ(manager->GetHWnd(), nullptr);
  // Starting from a non-null value proves the other thread really stored null.
  HWND seenElsewhere = reinterpret_cast<HWND>(1);
  std::thread([&] { seenElsewhere = manager->GetHWnd(); }).join();
  EXPECT_EQ(seenElsewhere, nullptr);
  // With nothing registered, Attach fails for every id tried: zero, this thread, an arbitrary one
  // and the largest DWORD.
  for (DWORD id : {DWORD{0}, GetCurrentThreadId(), DWORD{12345}, DWORD{0xFFFFFFFF}}) {
    EXPECT_FALSE(manager->Attach(id));
  }
  EXPECT_TRUE(manager->IsEmpty());
}

TEST(AppManager, OwnerAndAttachedThreadsFindTheirApplication) {
  // Uses its own manager object, not GetInstance(), and registers the current thread as the
  // application's owner.
  CAppManager manager;
  CAppBase app;
  ASSERT_TRUE(manager.Register(GetCurrentThreadId(), &app));
  EXPECT_FALSE(manager.Register(GetCurrentThreadId(), &app)) << "one application per thread";
  EXPECT_EQ(manager.GetApp(), &app);
  EXPECT_EQ(manager.GetHWnd(), nullptr) << "the application has no window";

  Marrowstone::Base::AppFrame::IAppBase* found = nullptr;
  std::mutex lock;
  std::condition_variable changed;
  DWORD otherId = 0;
  bool attached = false;
  // Handshake: the other thread publishes its id, then waits until it has been attached before
  // calling GetApp, so the lookup sees the attached state; both waits give up after 10 seconds.
  std::thread other([&] {
    std::unique_lock<std::mutex> guard(lock);
    otherId = GetCurrentThreadId();
    changed.notify_all();
    changed.wait_for(guard, std::chrono::seconds(10), [&] { return attached; });
    found = manager.GetApp();
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return otherId != 0; }));
    EXPECT_TRUE(manager.Attach(otherId));
    attached = true;
    changed.notify_all();
  }
  other.join();
  EXPECT_EQ(found, &app);
  // Unregistering by the application pointer leaves the manager empty, so GetApp on the owner
  // thread returns null again.
  manager.Unregister(&app);
  EXPECT_TRUE(manager.IsEmpty());
  EXPECT_EQ(manager.GetApp(), nullptr);
}

TEST(DebugWindow, OneObjectForAllThreads) {
  // Eight threads call GetInstance concurrently; every one must get the same pointer.
  std::vector<CDebugWindow*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = CDebugWindow::GetInstance(); });
  }
  for (auto& thread : threads) thread.join();
  for (CDebugWindow* window : seen) EXPECT_EQ(window, seen[0]);
  EXPECT_TRUE(CDebugWindow::IsCreated());
  // Unlike a fresh CAppBase, the debug output object does not stop all threads on exit, and it has
  // no window.
  EXPECT_FALSE(seen[0]->GetStopAllOnExit());
  EXPECT_EQ(seen[0]->GetWindowHandle(), nullptr);
}

// Lines come from every thread at once; a line that holds format directives is passed on as
// it is and never formatted again.
TEST(DebugWindow, OutputFromManyThreadsHasNoEffect) {
  CDebugWindow* window = CDebugWindow::GetInstance();
  std::vector<std::thread> threads;
  // The only check is that all four threads finish, each sending 200 lines through Output and 200
  // through DebugReport.
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([window] {
      for (int n = 0; n < 200; ++n) {
        window->Output("C:\\%s\\%n%d.txt\n");
        Marrowstone::Base::Thread::DebugReport("CFile::Open() %s", "100%s%n");
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

// A process that reports diagnostics leaves nothing behind in its folder.
MS_TEST_CHILD(ReportMuch) {
  // The argument "%s%s%s" fills a %s directive, so it must not be expanded again; exit code 0 also
  // requires that the object still has no window.
  for (int i = 0; i < 100; ++i) {
    Marrowstone::Base::Thread::DebugReport("CTest::Run() %d %s\n", i, "%s%s%s");
  }
  CDebugWindow::GetInstance()->Output("last line");
  return CDebugWindow::GetInstance()->GetWindowHandle() == nullptr ? 0 : 1;
}

TEST(DebugWindow, ReportingProcessLeavesNoFile) {
  TestSupport::TempDir folder;
  // The current folder is switched only around StartChild so the child is started from the empty
  // temporary folder, and restored at once for the rest of the parent.
  char before[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof before, before);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.Path().c_str()));
  HANDLE child = TestSupport::StartChild("ReportMuch");
  SetCurrentDirectoryA(before);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(TestSupport::WaitChild(child, 30000), 0);
  CloseHandle(child);
  WIN32_FIND_DATAA data;
  // Every entry other than . and .. counts as a file the child left behind.
  HANDLE search = FindFirstFileA((folder / "*").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::string> names;
  do {
    if (std::string(data.cFileName) != "." && std::string(data.cFileName) != "..") {
      names.push_back(data.cFileName);
    }
  } while (FindNextFileA(search, &data));
  FindClose(search);
  EXPECT_TRUE(names.empty()) << names.size() << " files, first " << names[0];
}

}  // namespace
