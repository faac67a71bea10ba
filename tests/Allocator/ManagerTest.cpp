#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AllocatorTestSupport.h"
#include "Base/Allocator/AllocatorModule.h"
#include "Base/Allocator/CAllocator.h"
#include "Base/Allocator/CAllocatorManager.h"
#include "Base/Allocator/CFixedAllocator.h"
#include "Base/Allocator/CFixedSizePoolAllocator.h"
#include "common/TestSupport.h"

// Huge requests must answer null here rather than stop the process: the sanitizers' allocators
// abort on them unless told otherwise.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using namespace Marrowstone::Base::Allocator;
using namespace AllocatorTest;

// Checks in a child process: each failure is written to standard error and makes the exit code 1.
class ChildChecks {
 public:
  void operator()(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "child check failed: %s\n", what);
    m_Failed = true;
  }
  int ExitCode() const { return m_Failed ? 1 : 0; }

 private:
  bool m_Failed = false;
};

long RunChild(const std::string& name, const std::vector<std::string>& args = {}) {
  HANDLE child = TestSupport::StartChild(name, args);
  if (!child) return -2;
  const long code = TestSupport::WaitChild(child, 60000);
  CloseHandle(child);
  return code;
}

struct alignas(64) Aligned64 {
  unsigned char bytes[100];
};

struct Huge {
  Huge() { bytes[0] = 1; }
  char bytes[PTRDIFF_MAX - 4096];
};

TEST(AllocatorManagerTest, ProgramAllocationsGoThroughTheManager) {
  // The test framework has allocated long before this runs.
  ASSERT_NE(CurrentManager(), nullptr);
  EXPECT_TRUE(CurrentManager()->IsInitialized());
  EXPECT_GE(ModuleCounter(), 1);
  void* block = CAllocatorManager::Alloc(100);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xA5, 100);
  CAllocatorManager::Free(block);
  CAllocatorManager::Free(nullptr);
}

TEST(AllocatorManagerTest, ProcessPoolAndFixedAllocatorExistAndHoldNoProgramBlocks) {
  CFixedSizePoolAllocator* pool = CAllocator::ProcessPool();
  CFixedAllocator* fixed = CAllocator::ProcessFixedAllocator();
  ASSERT_NE(pool, nullptr);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(pool->BlockSize(), 32);
  EXPECT_EQ(pool->BlockCount(), 8192);
  EXPECT_EQ(fixed->AreaSize(), 0x1000000u);
  EXPECT_EQ(fixed->LargeThreshold(), 0x64000u);
  EXPECT_EQ(FreeRangesOf(*fixed), (Ranges{{0, 0x1000000}}));
  EXPECT_EQ(pool->UsedCount(), 1);  // the fixed allocator's one node
}

TEST(AllocatorManagerTest, ExhaustionAnswersNullAndThrowsNothing) {
  const size_t huge = SIZE_MAX / 2;
  EXPECT_EQ(CAllocatorManager::Alloc(huge), nullptr);
  EXPECT_EQ(::operator new(huge), nullptr);
  EXPECT_EQ(::operator new[](huge, std::nothrow), nullptr);
  EXPECT_EQ(::operator new(huge, std::align_val_t{64}), nullptr);
  EXPECT_EQ(::operator new(SIZE_MAX, std::align_val_t{64}), nullptr);  // size + room overflows
  volatile size_t count = huge;
  char* chars = new char[count];
  EXPECT_EQ(chars, nullptr);
  // A failed allocation constructs nothing: the constructor would write through null.
  Huge* object = new Huge;
  EXPECT_EQ(object, nullptr);
}

TEST(AllocatorManagerTest, ThreadsAllocateConcurrently) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      std::vector<std::string*> strings;
      for (int i = 0; i < 5000; ++i) {
        strings.push_back(new std::string(static_cast<size_t>(1 + (i * 7 + t) % 300), char('a' + t)));
        if (strings.size() == 50) {
          for (std::string* s : strings) {
            if (s->find_first_not_of(char('a' + t)) != std::string::npos) ++failures[t];
            delete s;
          }
          strings.clear();
        }
      }
      for (std::string* s : strings) delete s;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// With the module counter at 0 (as after the last exit hook), every delete destroys the manager and
// the next new builds one, whatever form of new and delete the code uses.
MS_TEST_CHILD(EveryFormOfNewAndDelete) {
  ChildChecks check;
  DetachModule();
  check(ModuleCounter() == 0, "counter 0 after the exit hook");
  check(CurrentManager() == nullptr, "the exit hook's delete(null) destroyed the manager");
  auto builtThenDestroyed = [&](const char* what, void* (*make)(), void (*release)(void*)) {
    const unsigned long built = ManagersBuilt();
    void* p = make();
    check(p != nullptr, what);
    check(ManagersBuilt() == built + 1, what);
    check(CurrentManager() != nullptr && CurrentManager()->IsInitialized(), what);
    release(p);
    check(CurrentManager() == nullptr, what);
  };
  builtThenDestroyed("new", [] { return static_cast<void*>(new int(1)); },
                     [](void* p) { delete static_cast<int*>(p); });
  builtThenDestroyed("new[]", [] { return static_cast<void*>(new int[4]); },
                     [](void* p) { delete[] static_cast<int*>(p); });
  builtThenDestroyed("nothrow new", [] { return static_cast<void*>(new (std::nothrow) int); },
                     [](void* p) { ::operator delete(p, std::nothrow); });
  builtThenDestroyed("nothrow new[]", [] { return static_cast<void*>(new (std::nothrow) int[4]); },
                     [](void* p) { ::operator delete[](p, std::nothrow); });
  builtThenDestroyed("sized delete", [] { return ::operator new(24); },
                     [](void* p) { ::operator delete(p, size_t{24}); });
  builtThenDestroyed("sized delete[]", [] { return ::operator new[](24); },
                     [](void* p) { ::operator delete[](p, size_t{24}); });
  builtThenDestroyed("over-aligned new", [] { return static_cast<void*>(new Aligned64); },
                     [](void* p) { delete static_cast<Aligned64*>(p); });
  builtThenDestroyed("over-aligned new[]", [] { return static_cast<void*>(new Aligned64[3]); },
                     [](void* p) { delete[] static_cast<Aligned64*>(p); });
  builtThenDestroyed("nothrow over-aligned new",
                     [] { return ::operator new(10, std::align_val_t{128}, std::nothrow); },
                     [](void* p) { ::operator delete(p, std::align_val_t{128}, std::nothrow); });
  builtThenDestroyed("sized over-aligned delete",
                     [] { return ::operator new[](10, std::align_val_t{256}); },
                     [](void* p) { ::operator delete[](p, 10, std::align_val_t{256}); });

  for (size_t align : {16, 32, 64, 4096}) {
    void* p = ::operator new(1, std::align_val_t{align});
    check(reinterpret_cast<uintptr_t>(p) % align == 0, "over-aligned block is aligned");
    ::operator delete(p, std::align_val_t{align});
  }
  Aligned64* objects = new Aligned64[5];
  check(reinterpret_cast<uintptr_t>(objects) % 64 == 0, "over-aligned array is aligned");
  delete[] objects;

  // The C++ run-time's own allocations come here too: the stream grows its buffer inside the
  // library.
  {
    std::ostringstream stream;
    const std::vector<char> text(1000, 'x');
    ::operator delete(nullptr);
    check(CurrentManager() == nullptr, "no manager before the stream grows");
    const unsigned long built = ManagersBuilt();
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    check(ManagersBuilt() > built, "the library's allocation built a manager");
  }
  check(CurrentManager() == nullptr, "the stream's release destroyed it");

  AttachModule();  // the module's own exit hook detaches it again
  return check.ExitCode();
}

TEST(AllocatorManagerTest, EveryFormOfNewAndDeleteReachesTheManager) {
  EXPECT_EQ(RunChild("EveryFormOfNewAndDelete"), 0);
}

// After the counter reached 0 a delete destroys the manager, and the manager that the next new
// builds initialises its allocator without making a second pool or fixed allocator.
MS_TEST_CHILD(RebuildAfterLastModule) {
  ChildChecks check;
  int* before = new int(5);
  CFixedSizePoolAllocator* pool = CAllocator::ProcessPool();
  CFixedAllocator* fixed = CAllocator::ProcessFixedAllocator();
  check(pool && fixed, "the first allocation made the pool and the fixed allocator");
  DetachModule();
  check(CurrentManager() == nullptr, "the exit hook's delete(null) destroyed the manager");
  delete before;  // a block of the destroyed manager: back to the C run-time heap
  check(CurrentManager() == nullptr, "no manager after a delete without one");
  const unsigned long built = ManagersBuilt();
  std::string* text = new std::string(200, 'y');
  const CAllocatorManager* second = CurrentManager();
  check(ManagersBuilt() == built + 1, "the next new built one manager");
  check(second != nullptr && second->IsInitialized(), "and initialised it");
  check(CAllocator::ProcessPool() == pool && CAllocator::ProcessFixedAllocator() == fixed,
        "still the same pool and fixed allocator");
  check(pool->UsedCount() == 1, "the pool still holds only the fixed allocator's node");
  delete text;
  check(CurrentManager() == nullptr, "destroyed again");
  AttachModule();
  return check.ExitCode();
}

TEST(AllocatorManagerTest, ManagerIsRebuiltAfterTheLastModuleWithoutASecondPool) {
  EXPECT_EQ(RunChild("RebuildAfterLastModule"), 0);
}

// A manager built first on a thread of its own, with thread-local objects that allocate.
MS_TEST_CHILD(FirstNewOnAnotherThread) {
  ChildChecks check;
  DetachModule();
  bool built = false;
  std::thread worker([&built] {
    ::operator delete(nullptr);  // the manager that started this thread goes
    const unsigned long before = ManagersBuilt();
    built = CurrentManager() == nullptr;
    thread_local std::string local(500, 'z');  // built on first use, with new
    thread_local std::vector<int> numbers(100, 7);
    built = built && local.size() == 500 && numbers[99] == 7 && ManagersBuilt() > before;
  });
  worker.join();
  check(built, "the thread built a manager while it made its thread-local objects");
  AttachModule();
  return check.ExitCode();
}

TEST(AllocatorManagerTest, ManagerCanBeBuiltFirstOnAnotherThread) {
  EXPECT_EQ(RunChild("FirstNewOnAnotherThread"), 0);
}

// Exit: the fixed allocator checks first and gives its node back, then the pool checks its
// records. Reports go to a file named by the parent.
char g_ReportFile[MAX_PATH + 1];

void ReportToFile(const char* caption, const char* text) {
  if (FILE* file = std::fopen(g_ReportFile, "ab")) {
    std::fprintf(file, "%s|%s\n", caption, text);
    std::fclose(file);
  }
}

MS_TEST_CHILD(ExitWithLeaks) {
  if (args.size() != 2 || args[0].size() > MAX_PATH) return 2;
  std::strcpy(g_ReportFile, args[0].c_str());
  SetLeakReporter(&ReportToFile);
  // The process's own allocators serve nobody; leak from them directly.
  if (args[1] == "leak") {
    if (!CAllocator::ProcessFixedAllocator()->Alloc(100)) return 3;
    if (!CAllocator::ProcessPool()->Alloc(1)) return 4;
  }
  return 0;
}

TEST(AllocatorManagerTest, LeaksAreReportedAtExitFixedAllocatorFirst) {
  // The child writes with the C run-time, so the file is named relative to the current folder,
  // which both processes share.
  const std::string prefix = "AllocatorExitReports-" + std::to_string(GetCurrentProcessId());
  const std::string clean = prefix + "-clean.txt";
  const std::string leak = prefix + "-leak.txt";
  ASSERT_EQ(RunChild("ExitWithLeaks", {clean, "clean"}), 0);
  std::string reports;
  EXPECT_FALSE(TestSupport::ReadFileBytes(clean, reports)) << reports;
  TestSupport::RemoveTree(clean);

  ASSERT_EQ(RunChild("ExitWithLeaks", {leak, "leak"}), 0);
  ASSERT_TRUE(TestSupport::ReadFileBytes(leak, reports));
  TestSupport::RemoveTree(leak);
  const std::string fixedLine = "CFixedAllocator|MemoryLeak!  :  [Size] 104 byte\n";
  const std::string poolStart = "CFixedSizePoolAllocator|MemoryLeak!  :  0x";
  ASSERT_EQ(reports.compare(0, fixedLine.size(), fixedLine), 0) << reports;
  const std::string poolLine = reports.substr(fixedLine.size());
  EXPECT_EQ(poolLine.compare(0, poolStart.size(), poolStart), 0) << reports;
  EXPECT_EQ(std::count(reports.begin(), reports.end(), '\n'), 2) << reports;
}

}  // namespace
