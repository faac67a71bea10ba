// The synchronisation objects against the bare standard-library primitives on the same machine:
// an uncontended enter/leave, a set/wait of an event on one thread, a hand-over between two
// threads, a named mutex's wait/release, and a thread start/join.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "Base/Thread/CCriticalLock.h"
#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/CEvent.h"
#include "Base/Thread/CThread.h"
#include "Platform/Win32.h"

using namespace Marrowstone::Base::Thread;

static void BM_CriticalLock(benchmark::State& state) {
  CCriticalSection section;
  for (auto _ : state) {
    // The lock is built and destroyed inside each iteration, so every round pays one enter and one
    // leave on a section no other thread touches.
    CCriticalLock lock(&section);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CriticalLock);

static void BM_ReferenceStdMutex(benchmark::State& state) {
  std::mutex mutex;
  for (auto _ : state) {
    std::lock_guard<std::mutex> guard(mutex);
    // ClobberMemory keeps the compiler from dropping or merging the empty locked region.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReferenceStdMutex);

static void BM_EventSetWait(benchmark::State& state) {
  CEvent event;
  for (auto _ : state) {
    // Setting before waiting means the wait finds the event already signalled, so this times the
    // signalled path only.
    event.Set();
    benchmark::DoNotOptimize(event.Wait(0));
  }
}
BENCHMARK(BM_EventSetWait);

static void BM_ReferenceCondvarSetWait(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> guard(mutex);
      signalled = true;
      changed.notify_all();
    }
    std::unique_lock<std::mutex> lock(mutex);
    // signalled is already true here, so the predicate passes at once and the wait never blocks;
    // only the locking and notify are timed.
    changed.wait(lock, [&] { return signalled; });
    // Reset so the next iteration starts unsignalled, as an auto-reset event would be after its
    // wait.
    signalled = false;
  }
}
BENCHMARK(BM_ReferenceCondvarSetWait);

// Two threads passing the turn back and forth through two auto-reset events.
static void BM_EventPingPong(benchmark::State& state) {
  CEvent ping, pong;
  bool stop = false;
  std::thread other([&] {
    for (;;) {
      ping.Wait(INFINITE);
      // stop is checked only after a wake-up, so ending the thread needs one more Set of ping
      // after stop is written.
      if (stop) return;
      pong.Set();
    }
  });
  for (auto _ : state) {
    ping.Set();
    pong.Wait(INFINITE);
  }
  // stop must be written before this last Set; otherwise the woken thread would set pong and wait
  // again, and join would never return.
  stop = true;
  ping.Set();
  other.join();
}
// Real time, because the main thread spends most of each round blocked, which its processor time
// would leave out.
BENCHMARK(BM_EventPingPong)->UseRealTime();

static void BM_ReferenceCondvarPingPong(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  int turn = 0;  // 1: the other thread's, 2: ours again, 3: stop
  std::thread other([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // Accepting 3 as well lets the stop request end this wait.
      changed.wait(lock, [&] { return turn == 1 || turn == 3; });
      if (turn == 3) return;
      turn = 2;
      changed.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> lock(mutex);
    turn = 1;
    changed.notify_all();
    // The wait releases the lock, which lets the other thread take it and set turn to 2.
    changed.wait(lock, [&] { return turn == 2; });
  }
  {
    std::lock_guard<std::mutex> guard(mutex);
    turn = 3;
    changed.notify_all();
  }
  other.join();
}
BENCHMARK(BM_ReferenceCondvarPingPong)->UseRealTime();

static void BM_NamedMutexWaitRelease(benchmark::State& state) {
  // The process id in the name keeps two runs of this bench from sharing one mutex.
  const std::string name = "ms-bench-" + std::to_string(GetCurrentProcessId());
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  for (auto _ : state) {
    WaitForSingleObject(mutex, INFINITE);
    ReleaseMutex(mutex);
  }
  CloseHandle(mutex);
}
BENCHMARK(BM_NamedMutexWaitRelease);

// The same loop without a name, so the difference shows what naming costs.
static void BM_UnnamedMutexWaitRelease(benchmark::State& state) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  for (auto _ : state) {
    WaitForSingleObject(mutex, INFINITE);
    ReleaseMutex(mutex);
  }
  CloseHandle(mutex);
}
BENCHMARK(BM_UnnamedMutexWaitRelease);

class EmptyThread : public CThread {
 public:
  // Stop here ensures a thread left running by Start is stopped before the object goes away.
  ~EmptyThread() override { Stop(); }
};

static void BM_ThreadStartStop(benchmark::State& state) {
  EmptyThread thread;
  for (auto _ : state) {
    thread.Start(0);
    thread.Stop();
  }
}
BENCHMARK(BM_ThreadStartStop)->UseRealTime();

static void BM_ReferenceStdThreadStartJoin(benchmark::State& state) {
  for (auto _ : state) {
    // An empty body, so only creating and joining the thread are timed.
    std::thread thread([] {});
    thread.join();
  }
}
BENCHMARK(BM_ReferenceStdThreadStartJoin)->UseRealTime();

BENCHMARK_MAIN();
