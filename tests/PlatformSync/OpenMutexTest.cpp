// OpenMutexA: finds a named mutex that some process has open, without creating or taking it.
#include <gtest/gtest.h>

#include <string>

#include "common/TestSupport.h"

namespace {

constexpr DWORD kPatience = 60000;

std::string UniqueName(const std::string& base) {
  return "ms-openmutex-" + base + "-" + std::to_string(GetCurrentProcessId());
}

// Holds the named mutex args[0] (owned) until the file args[1] appears; says so by making
// "<args[1]>.held".
MS_TEST_CHILD(OpenMutexHolder) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, args.at(0).c_str());
  if (mutex == nullptr) return 2;
  TestSupport::WriteFileBytes(args.at(1) + ".held", "");
  const bool released = TestSupport::WaitForFile(args.at(1), kPatience);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return released ? 0 : 1;
}

// Opens the mutex args[0] and reports: 10 found, 11 not found (ERROR_FILE_NOT_FOUND), 12 other.
MS_TEST_CHILD(OpenMutexProbe) {
  SetLastError(0xdeadbeef);
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, args.at(0).c_str());
  if (mutex != nullptr) {
    CloseHandle(mutex);
    return 10;
  }
  return GetLastError() == ERROR_FILE_NOT_FOUND ? 11 : 12;
}

long Probe(const std::string& name) {
  HANDLE child = TestSupport::StartChild("OpenMutexProbe", {name});
  EXPECT_NE(child, nullptr);
  if (child == nullptr) return -1;
  const long code = TestSupport::WaitChild(child, kPatience);
  CloseHandle(child);
  return code;
}

TEST(OpenMutexLayer, FindsOnlyANameThatIsOpenAndCreatesNothing) {
  const std::string name = UniqueName("exists");
  SetLastError(0xdeadbeef);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Asking did not create it: a creation right after is the first.
  HANDLE created = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Probe(name), 10) << "another process finds it while it is open here";

  SetLastError(0xdeadbeef);
  HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(GetLastError(), 0xdeadbeefu) << "success leaves the last error alone";
  CloseHandle(created);
  // The opened handle alone keeps the name alive, and it is the same mutex.
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(opened));
  CloseHandle(opened);
  EXPECT_EQ(Probe(name), 11) << "gone once every handle is closed";
}

TEST(OpenMutexLayer, MutexOwnedByAnotherProcessIsFoundButNotTaken) {
  TestSupport::TempDir folder;
  const std::string name = UniqueName("owned");
  const std::string release = folder / "release";
  HANDLE holder = TestSupport::StartChild("OpenMutexHolder", {name, release});
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(TestSupport::WaitForFile(release + ".held", kPatience));

  HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(WaitForSingleObject(opened, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the holder still owns it";
  // A creation now finds the existing mutex, as the setup's running-game check does.
  HANDLE again = CreateMutexA(nullptr, TRUE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);
  CloseHandle(opened);

  EXPECT_TRUE(TestSupport::WriteFileBytes(release, ""));
  EXPECT_EQ(TestSupport::WaitChild(holder, kPatience), 0);
  CloseHandle(holder);
  EXPECT_EQ(Probe(name), 11);
}

TEST(OpenMutexLayer, BadNamesFailAsCreationDoes) {
  struct Case {
    const char* name;
    DWORD error;
  } cases[] = {
      {"", ERROR_INVALID_HANDLE},
      {"\\lead", ERROR_BAD_PATHNAME},
      {"a\\b", ERROR_PATH_NOT_FOUND},
      {"Local\\", ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, c.name), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  SetLastError(0xdeadbeef);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A name longer than MAX_PATH characters.
  const std::string tooLong(MAX_PATH + 1, 'x');
  SetLastError(0xdeadbeef);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, tooLong.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

}  // namespace
