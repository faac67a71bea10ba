// The framework singleton pattern: one instance however many threads race for it, destruction
// at process exit in reverse order of creation.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Base/Thread/CEventManual.h"
#include "Base/Thread/CSingleton.h"
#include "common/TestSupport.h"

namespace {

using Marrowstone::Base::Thread::CEventManual;
using Marrowstone::Base::Thread::CSingleton;

std::atomic<int> g_Constructions{0};

class Racy {
 public:
  static Racy* GetInstance() { return CSingleton<Racy>::GetInstance(); }
  int value;

 private:
  friend class CSingleton<Racy>;
  Racy() : value(42) { ++g_Constructions; }
};

TEST(Singleton, ThreadsRacingForTheInstanceGetTheSameOne) {
  CEventManual go;
  std::vector<std::thread> threads;
  std::vector<Racy*> seen(8, nullptr);
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      go.Wait(10000);
      seen[i] = Racy::GetInstance();
    });
  }
  go.Set();
  for (auto& thread : threads) thread.join();
  for (Racy* instance : seen) {
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(seen[0], instance);
    EXPECT_EQ(42, instance->value);
  }
  EXPECT_EQ(1, g_Constructions.load());
}

// Exit order, seen from a child process: each destructor writes a file with its place in the
// order and what the accessors answer at that moment.
std::string g_ExitFolder;
int g_Destroyed = 0;

class First;
class Second;

class First {
 public:
  ~First();

 private:
  friend class CSingleton<First>;
  First() = default;
};

class Second {
 public:
  ~Second();

 private:
  friend class CSingleton<Second>;
  Second() = default;
};

First::~First() {
  ++g_Destroyed;
  TestSupport::WriteFileBytes(g_ExitFolder + "\\first",
                              std::to_string(g_Destroyed) +
                                  (CSingleton<Second>::GetInstance() ? " second" : " -"));
}

Second::~Second() {
  ++g_Destroyed;
  TestSupport::WriteFileBytes(g_ExitFolder + "\\second",
                              std::to_string(g_Destroyed) +
                                  (CSingleton<First>::GetInstance() ? " first" : " -") +
                                  (CSingleton<Second>::GetInstance() ? " second" : " -"));
}

MS_TEST_CHILD(SingletonExitOrder) {
  if (args.size() != 1) return 2;
  g_ExitFolder = args[0];
  if (!CSingleton<First>::GetInstance() || !CSingleton<Second>::GetInstance()) return 3;
  return 0;
}

TEST(Singleton, DestroyedAtExitInReverseOrderOfCreation) {
  TestSupport::TempDir dir;
  HANDLE child = TestSupport::StartChild("SingletonExitOrder", {dir.Path()});
  ASSERT_NE(nullptr, child);
  EXPECT_EQ(0, TestSupport::WaitChild(child, 10000));
  CloseHandle(child);
  std::string first, second;
  ASSERT_TRUE(TestSupport::ReadFileBytes(dir / "first", first));
  ASSERT_TRUE(TestSupport::ReadFileBytes(dir / "second", second));
  // The later one goes first, while the earlier one is still there; a destroyed instance is not
  // made again.
  EXPECT_EQ("1 first -", second);
  EXPECT_EQ("2 -", first);
}

}  // namespace
