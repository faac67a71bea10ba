// The lock files behind named mutexes: a new mutex created with initial ownership is owned in the
// same step (never reported new without being owned), and the last process to close a name
// removes its files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "common/TestSupport.h"

namespace {

// Where the layer keeps the lock files of a plain (local) name, without the suffix: "L" and the
// name's bytes in hex, cut into folders ("<hex>.d/") every 120 bytes of the name.
std::string LockBase(const std::string& name) {
  static const char kHex[] = "0123456789abcdef";
  std::string base = "/tmp/ms-mutex-" + std::to_string(static_cast<unsigned long>(geteuid())) + "/L";
  for (size_t i = 0; i < name.size(); ++i) {
    if (i > 0 && i % 120 == 0) base += ".d/";
    base += kHex[static_cast<unsigned char>(name[i]) >> 4];
    base += kHex[static_cast<unsigned char>(name[i]) & 15];
  }
  return base;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string UniqueName(const char* what) {
  static int counter = 0;
  // Unique from its first bytes on: a long name's first folder is made of them.
  return "SafetyLockFile." + std::to_string(getpid()) + "." + std::to_string(++counter) + "." + what;
}

TEST(MutexLockFiles, NewMutexIsOwnedOrReportedExisting) {
  const std::string name = UniqueName("owned");
  // Another process taking the ownership in the moment between creation and the initial
  // ownership: stood in for by holding the ".own" lock of a name that nobody has open.
  HANDLE probe = CreateMutexA(nullptr, FALSE, name.c_str());  // makes the folder and files
  ASSERT_NE(nullptr, probe);
  const int own = open((LockBase(name) + ".own").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(own, 0);
  CloseHandle(probe);
  // The files may have gone with the close; the open descriptor holds the old ".own" file, so
  // take the lock on the one the next creation will find.
  close(own);
  const int held = open((LockBase(name) + ".own").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, flock(held, LOCK_EX | LOCK_NB));

  SetLastError(0xdeadbeef);
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(nullptr, mutex);
  const DWORD created = GetLastError();
  const BOOL released = ReleaseMutex(mutex);
  if (created == ERROR_SUCCESS) {
    EXPECT_TRUE(released) << "reported new, so it must be owned";
  } else {
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), created);
    EXPECT_FALSE(released) << "reported existing: not taken";
  }
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(mutex, 0)) << "the holder still has it";
  close(held);
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(mutex, 10000));
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
  unlink((LockBase(name) + ".own").c_str());
}

MS_TEST_CHILD(HoldMutex) {
  if (args.size() != 3) return 10;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, args[0].c_str());
  if (!mutex) return 11;
  if (!TestSupport::WriteFileBytes(args[1], "ready")) return 12;
  const bool go = TestSupport::WaitForFile(args[2], 20000);
  CloseHandle(mutex);
  return go ? 0 : 13;
}

TEST(MutexLockFiles, LastCloseRemovesThem) {
  TestSupport::TempDir dir;
  // A short name, and one long enough to be kept in folders of its own.
  for (const std::string& name : {UniqueName("short"), UniqueName(std::string(200, 'x').c_str())}) {
    const std::string base = LockBase(name);
    HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(nullptr, first);
    HANDLE second = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(ReleaseMutex(first));
    CloseHandle(first);
    HANDLE child = TestSupport::StartChild("HoldMutex", {name, dir / "ready", dir / "go"});
    ASSERT_NE(nullptr, child);
    ASSERT_TRUE(TestSupport::WaitForFile(dir / "ready", 20000));
    CloseHandle(second);
    // Still open in the child: the name and its files stay.
    EXPECT_TRUE(Exists(base + ".open")) << base;
    HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError()) << "the child has it open";
    CloseHandle(again);
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "go", "go"));
    EXPECT_EQ(0, TestSupport::WaitChild(child, 20000));
    CloseHandle(child);
    DeleteFileA((dir / "ready").c_str());
    DeleteFileA((dir / "go").c_str());
    EXPECT_FALSE(Exists(base + ".open")) << base;
    EXPECT_FALSE(Exists(base + ".own")) << base;
    const size_t folder = base.find(".d/");
    if (folder != std::string::npos) {
      EXPECT_FALSE(Exists(base.substr(0, folder + 2))) << "its folder";
    }
  }
}

}  // namespace
