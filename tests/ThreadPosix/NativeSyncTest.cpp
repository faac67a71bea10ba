// What only our layer can show: named mutexes across a SIGKILL, the lock folder, stack sizes,
// and misuse that Windows answers by corrupting state.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "Base/Thread/CMutex.h"
#include "common/TestSupport.h"

extern char** environ;

namespace {

using Marrowstone::Base::Thread::CMutex;

// Owns the named mutex args[0], writes "ready" to its standard output, then waits to be killed.
MS_TEST_CHILD(OwnUntilKilled) {
  if (args.size() != 1) return 2;
  CMutex mutex;
  if (mutex.Create(args[0].c_str()) != 1) return 3;
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (;;) pause();
}

// Starts this executable as child `name` with its standard output on a pipe.
pid_t SpawnChild(const std::string& name, const std::string& argument, int& output) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char self[] = "/proc/self/exe";
  std::string childName = name, childArgument = argument;
  char flag[] = "--child";
  char* argv[] = {self, flag, childName.data(), childArgument.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  output = fds[0];
  return pid;
}

// Reads a line from `fd`, waiting at most `milliseconds`.
std::string ReadLine(int fd, int milliseconds) {
  std::string line;
  char c;
  pollfd poller{fd, POLLIN, 0};
  while (poll(&poller, 1, milliseconds) == 1 && read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

TEST(NamedMutexPosix, ReleasedWhenTheHoldingProcessIsKilled) {
  const std::string name = "ms-posix-killed-" + std::to_string(getpid());
  int output = -1;
  const pid_t child = SpawnChild("OwnUntilKilled", name, output);
  ASSERT_GT(child, 0);
  ASSERT_EQ("ready", ReadLine(output, 10000));
  {
    CMutex probe;
    EXPECT_EQ(2, probe.Create(name.c_str()));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), probe.Wait(0));
  }
  ASSERT_EQ(0, kill(child, SIGKILL));
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFSIGNALED(status));
  close(output);

  CMutex after;
  EXPECT_EQ(1, after.Create(name.c_str()));  // nobody has it open any more
}

TEST(NamedMutexPosix, KilledOwnerLeavesTheMutexAbandonedToAWaiter) {
  const std::string name = "ms-posix-abandoned-" + std::to_string(getpid());
  int output = -1;
  const pid_t child = SpawnChild("OwnUntilKilled", name, output);
  ASSERT_GT(child, 0);
  ASSERT_EQ("ready", ReadLine(output, 10000));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(nullptr, mutex);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(mutex, 0));
  ASSERT_EQ(0, kill(child, SIGKILL));
  // The wait without time-out blocks until the kernel drops the dead owner's lock.
  EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(mutex, INFINITE));
  int status = 0;
  waitpid(child, &status, 0);
  close(output);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(NamedMutexPosix, LockFolderIsPrivateToTheUser) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "ms-posix-folder");
  ASSERT_NE(nullptr, mutex);
  const std::string folder = "/tmp/ms-mutex-" + std::to_string(geteuid());
  struct stat info;
  ASSERT_EQ(0, lstat(folder.c_str(), &info));
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(0u, info.st_mode & 077);
  EXPECT_EQ(geteuid(), info.st_uid);
  CloseHandle(mutex);
}

TEST(CriticalSectionPosix, LeaveByNonOwnerOrOnNullIsIgnored) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  std::thread([&] {
    LeaveCriticalSection(&section);  // not the holder: ignored
    EXPECT_FALSE(TryEnterCriticalSection(&section));
  }).join();
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);  // one more than entered: ignored
  std::thread([&] {
    ASSERT_TRUE(TryEnterCriticalSection(&section));
    LeaveCriticalSection(&section);
  }).join();
  DeleteCriticalSection(&section);

  InitializeCriticalSection(nullptr);
  EnterCriticalSection(nullptr);
  LeaveCriticalSection(nullptr);
  EXPECT_FALSE(TryEnterCriticalSection(nullptr));
  DeleteCriticalSection(nullptr);

  // Deleted while held by the deleting thread: freed, and usable again after a new Initialize.
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  DeleteCriticalSection(&section);
  InitializeCriticalSection(&section);
  std::thread([&] {
    ASSERT_TRUE(TryEnterCriticalSection(&section));
    LeaveCriticalSection(&section);
  }).join();
  DeleteCriticalSection(&section);
}

unsigned __stdcall MeasureStack(void* argument) {
  pthread_attr_t attr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  *static_cast<size_t*>(argument) = size;
  return 0;
}

TEST(ThreadPosix, StackSizeIsHonoured) {
  // At least the size asked for (the C library may hand out a larger cached stack); 16 MiB is
  // above the default size, so it shows that the request is not ignored.
  for (unsigned requested : {0x1000000u, 0x100000u, 0x40001u}) {
    size_t size = 0;
    HANDLE thread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, requested, MeasureStack, &size, 0, nullptr));
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    EXPECT_GE(size, requested) << requested;
  }
}

}  // namespace
