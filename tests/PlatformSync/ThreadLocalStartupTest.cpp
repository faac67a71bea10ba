// The per-thread COM counter belongs to every program that links the framework, also to one that
// never names it, as this one: its thread-local is built during static initialisation and brings
// the thread-local manager with it, whose start-up callback then leads the initialize list.
// (Keep the counter's functions out of this program, or the test proves nothing.)
#include <gtest/gtest.h>

#include "Base/AppFrame/CAppInitializer.h"
#include "Base/Template/function_callback_vm0.h"
#include "Base/Thread/ThreadLocalBase.h"
#include "Base/Thread/ThreadLocalManager.h"

namespace {

using Marrowstone::Base::AppFrame::CAppInitializer;
using Marrowstone::Base::Template::function_callback_vm0;
using namespace Marrowstone::Base::Thread;

class StartupSpy : public ThreadLocalBase {
 public:
  void ReleaseCurrentThread() override {}
  void ReleaseAll() override {}
  void SetStartupInstance(bool value) override { startup = value; }
  bool startup = false;
};

// An initialize callback registered by the test: it notes whether the manager's start-up had
// already marked the spy when its own turn came.
struct Probe {
  StartupSpy* spy = nullptr;
  bool ran = false;
  bool spyMarkedBefore = false;
  void Run() {
    ran = true;
    spyMarkedBefore = spy->startup;
  }
};

TEST(ThreadLocalStartup, ManagerStartupIsRegisteredBeforeMainRuns) {
  // The initialize list runs once per process: a repeated run of the test has nothing to show.
  static bool ran = false;
  if (ran) GTEST_SKIP() << "the process's initialize list has run already";
  ran = true;
  StartupSpy spy;
  Probe probe;
  probe.spy = &spy;
  // The list runs in registration order. Had nothing made the manager before main, the call of
  // GetInstance below would make it now and put its start-up behind the probe.
  CAppInitializer::RegisterInitializeCallback(new function_callback_vm0<Probe>(&probe, &Probe::Run));
  ThreadLocalManager* manager = ThreadLocalManager::GetInstance();
  ASSERT_NE(nullptr, manager);
  manager->Register(&spy);
  CAppInitializer::RunInitializeCallbacks();
  manager->Unregister(&spy);
  EXPECT_TRUE(probe.ran);
  EXPECT_TRUE(spy.startup);
  EXPECT_TRUE(probe.spyMarkedBefore)
      << "the thread-local manager did not exist before main: the COM counter was not linked in";
}

}  // namespace
