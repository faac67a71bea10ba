// When an allocation fails, the code that asked answers as its contract says (no timer, no value,
// an empty handle) and loses or leaks nothing. The allocator manager's failing-allocation seam
// makes chosen allocations of this thread answer null; nothing else may allocate on this thread
// while it is on, so each call under it is wrapped on its own.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Base/Allocator/CAllocatorManager.h"
#include "Base/Template/function_callback_obj.h"
#include "Base/Thread/ThreadLocal.h"
#include "Base/Timer/CIntervalTimer.h"
#include "common/TestSupport.h"

namespace {

using Marrowstone::Base::Allocator::CAllocatorManager;
using Marrowstone::Base::Template::function_callback_obj;
using Marrowstone::Base::Template::function_callback_v;
using Marrowstone::Base::Thread::ThreadLocal;
using Marrowstone::Base::Timer::CIntervalTimer;

// Runs `call` with allocations `skip` + 1 to `skip` + `count` of this thread failing.
template <class Call>
auto WithFailingAllocations(unsigned skip, unsigned count, Call call) {
  CAllocatorManager::FailAllocationsForTesting(skip, count);
  auto result = call();
  CAllocatorManager::FailAllocationsForTesting(0, 0);
  return result;
}

// Counts its calls and its destructions; signals each call.
class Counted : public function_callback_v {
 public:
  explicit Counted(std::atomic<int>* destroyed) : m_Destroyed(destroyed) {}
  ~Counted() override { ++*m_Destroyed; }
  void Invoke() override {
    std::lock_guard<std::mutex> lock(Lock());
    ++Calls();
    Changed().notify_all();
  }
  static bool WaitForCalls(int calls) {
    std::unique_lock<std::mutex> lock(Lock());
    return Changed().wait_for(lock, std::chrono::seconds(10), [&] { return Calls() >= calls; });
  }
  static int& Calls() {
    static int calls = 0;
    return calls;
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::condition_variable& Changed() {
    static std::condition_variable changed;
    return changed;
  }
  std::atomic<int>* m_Destroyed;
};

TEST(AllocationFailure, SeamFailsOnlyTheChosenAllocationsOfThisThread) {
  void* before = nullptr;
  void* failed = nullptr;
  void* after = nullptr;
  CAllocatorManager::FailAllocationsForTesting(1, 1);
  before = CAllocatorManager::Alloc(16);
  failed = CAllocatorManager::Alloc(16);
  after = CAllocatorManager::Alloc(16);
  CAllocatorManager::FailAllocationsForTesting(0, 0);
  EXPECT_NE(before, nullptr);
  EXPECT_EQ(failed, nullptr);
  EXPECT_NE(after, nullptr);
  CAllocatorManager::Free(before);
  CAllocatorManager::Free(after);

  // Another thread, started before the seam (starting one allocates), allocates while it is on.
  std::mutex lock;
  std::condition_variable changed;
  int step = 0;
  void* other = nullptr;
  std::thread helper([&] {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return step == 1; });
    other = CAllocatorManager::Alloc(16);
    step = 2;
    changed.notify_all();
  });
  CAllocatorManager::FailAllocationsForTesting(0, 1000);
  bool done = false;
  {
    std::unique_lock<std::mutex> guard(lock);
    step = 1;
    changed.notify_all();
    done = changed.wait_for(guard, std::chrono::seconds(10), [&] { return step == 2; });
  }
  CAllocatorManager::FailAllocationsForTesting(0, 0);
  helper.join();
  EXPECT_TRUE(done);
  EXPECT_NE(other, nullptr) << "another thread's allocations are not touched";
  CAllocatorManager::Free(other);
}

// The timer's entry, then the shared part of its callback handle: either failing refuses the
// timer (id 0) and destroys the callback once. The timer works again once memory is back.
TEST(AllocationFailure, IntervalTimerRefusesTheTimerAndDestroysTheCallback) {
  CIntervalTimer timer;
  for (unsigned skip : {0u, 1u}) {
    SCOPED_TRACE(skip == 0 ? "entry" : "callback handle");
    std::atomic<int> destroyed{0};
    auto* callback = new Counted(&destroyed);
    const int id = WithFailingAllocations(skip, 1, [&] { return timer.AddTimer(callback, 0, 0, 1); });
    EXPECT_EQ(id, 0);
    EXPECT_EQ(destroyed, 1);
  }
  std::atomic<int> destroyed{0};
  const int calls = Counted::Calls();
  EXPECT_NE(timer.AddTimer(new Counted(&destroyed), 0, 0, 1), 0);
  EXPECT_TRUE(Counted::WaitForCalls(calls + 1));
}

TEST(AllocationFailure, ThreadLocalKeepsNoValueWhenItsCopyCannotBeMade) {
  ThreadLocal<int> local;
  const bool stored = WithFailingAllocations(0, 1, [&] {
    local.Set(7);
    return local.Get() != nullptr;
  });
  EXPECT_FALSE(stored);
  EXPECT_EQ(local.Get(), nullptr);
  local.Set(8);
  ASSERT_NE(local.Get(), nullptr);
  EXPECT_EQ(*local.Get(), 8);
}

// A handle that cannot make its shared part holds nothing, and the callback it was given goes.
TEST(AllocationFailure, CallbackHandleWithoutMemoryHoldsNothing) {
  std::atomic<int> destroyed{0};
  auto* first = new Counted(&destroyed);
  const bool held = WithFailingAllocations(0, 1, [&] {
    function_callback_obj<void> handle(first);
    return handle.get() != nullptr || handle();
  });
  EXPECT_FALSE(held);
  EXPECT_EQ(destroyed, 1);

  // A handle made without memory gets its shared part at the first Assign that has memory.
  auto* second = new Counted(&destroyed);
  auto* third = new Counted(&destroyed);
  const int calls = Counted::Calls();
  {
    function_callback_obj<void>* handle =
        WithFailingAllocations(1, 1, [] { return new function_callback_obj<void>; });
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->get(), nullptr);
    WithFailingAllocations(0, 1, [&] {
      handle->Assign(second);
      return 0;
    });
    EXPECT_EQ(destroyed, 2) << "a callback the handle cannot hold is destroyed";
    EXPECT_EQ(handle->get(), nullptr);
    handle->Assign(third);
    EXPECT_EQ(handle->get(), third);
    EXPECT_TRUE((*handle)());
    delete handle;
  }
  EXPECT_EQ(Counted::Calls(), calls + 1);
  EXPECT_EQ(destroyed, 3);
}

}  // namespace
