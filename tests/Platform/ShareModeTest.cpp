// Share modes: an open handle's access and share mode decide what other handles, of this or
// another process, may do with the file.
#include <atomic>
#include <cstdlib>
#include <thread>

#include "common/TestSupport.h"

namespace {

using TestSupport::TempDir;

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;

// Uses OPEN_EXISTING, so the file must already exist; on failure the result is
// INVALID_HANDLE_VALUE and the reason is left in GetLastError.
HANDLE Open(const std::string& path, DWORD access, DWORD share) {
  return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens args[0] with access args[1] and share args[2], says so by creating args[3], and holds
// the handle until args[4] appears.
MS_TEST_CHILD(HoldFile) {
  // Exit codes tell the failing step: 90 for a wrong argument count, 91 when the open fails, 92
  // when the ready file can't be written, 93 when the release file doesn't appear within 10000 ms.
  if (args.size() != 5) return 90;
  // strtoul with base 0 takes decimal or 0x hex; the parent passes std::to_string output, which is
  // decimal.
  HANDLE file = Open(args[0], std::strtoul(args[1].c_str(), nullptr, 0),
                     std::strtoul(args[2].c_str(), nullptr, 0));
  if (file == INVALID_HANDLE_VALUE) return 91;
  if (!TestSupport::WriteFileBytes(args[3], "ready")) return 92;
  // The handle stays open for the whole wait and is closed either way, so a timeout still frees
  // the file before the child exits.
  const bool released = TestSupport::WaitForFile(args[4], 10000);
  CloseHandle(file);
  return released ? 0 : 93;
}

// Opens args[0] with access args[1] and share args[2]; the exit code is 0 or the error.
MS_TEST_CHILD(TryOpen) {
  if (args.size() != 3) return 90;
  HANDLE file = Open(args[0], std::strtoul(args[1].c_str(), nullptr, 0),
                     std::strtoul(args[2].c_str(), nullptr, 0));
  // The exit code carries the Win32 error itself, so the parent can compare it directly with
  // ERROR_SHARING_VIOLATION.
  if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  CloseHandle(file);
  return 0;
}

TEST(ShareModes, SecondHandleInOneProcess) {
  TempDir dir;
  const std::string path = dir / "f";
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, "data"));
  // Each row opens the first handle, then tries the second while the first is held; for example
  // {R, SR, W, SR | SW} fails because the first shares only reading.
  const struct {
    DWORD access1, share1, access2, share2;
    bool second;  // whether the second open succeeds
  } cases[] = {
      {R, SR, R, SR, true},
      {R, SR, R, SR | SW, true},
      {R, SR, W, SR | SW, false},  // the first denies writing
      {R, SR, R, 0, false},        // the second would deny the first's reading
      {R, SR, 0, 0, true},         // no access: no sharing check
      {0, 0, R | W, 0, true},
      {W, SR | SW, R, SR, false},  // the second would deny the first's writing
      {W, SR | SW, R, SR | SW, true},
      {W, SR | SW, W, SR | SW, true},
      {R | W, 0, R, SR | SW | SD, false},
      {R | W, 0, W, SR | SW | SD, false},
      {R, SR | SW | SD, W, SR | SW | SD, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "first " << c.access1 << "/" << c.share1
                                    << " second " << c.access2 << "/" << c.share2);
    HANDLE first = Open(path, c.access1, c.share1);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    // A sentinel makes the check below fail if the failing open leaves the error unset.
    SetLastError(0xdeadbeef);
    HANDLE second = Open(path, c.access2, c.share2);
    EXPECT_EQ(c.second, second != INVALID_HANDLE_VALUE);
    if (second != INVALID_HANDLE_VALUE) {
      CloseHandle(second);
    } else {
      EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    }
    CloseHandle(first);
    // Once the handles are closed the file is free again.
    HANDLE again = Open(path, R | W, 0);
    EXPECT_NE(INVALID_HANDLE_VALUE, again);
    CloseHandle(again);
  }
}

TEST(ShareModes, ExclusiveOpensRacingFromThreadsNeverOverlap) {
  TempDir dir;
  const std::string path = dir / "f";
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, "data"));
  // holders counts threads inside the held section; a nonzero value from fetch_add means two
  // exclusive handles were open at once.
  std::atomic<int> holders{0}, overlaps{0}, opened{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        HANDLE file = Open(path, R | W, 0);
        if (file == INVALID_HANDLE_VALUE) {
          // Any failure other than a sharing violation adds 1000, so it can't be mistaken for an
          // overlap count.
          if (GetLastError() != ERROR_SHARING_VIOLATION) overlaps.fetch_add(1000);
          continue;
        }
        if (holders.fetch_add(1) != 0) overlaps.fetch_add(1);
        opened.fetch_add(1);
        holders.fetch_sub(1);
        CloseHandle(file);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(0, overlaps.load());
  // At least one thread must have got the file, or the zero-overlap check proves nothing.
  EXPECT_GT(opened.load(), 0);
}

TEST(ShareModes, DeleteAndMoveNeedShareDelete) {
  TempDir dir;
  const std::string path = dir / "f";
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, "data"));
  // This handle shares reading but not deleting, so both the delete and the move below must be
  // refused.
  HANDLE file = Open(path, R, SR);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(MoveFileExA(path.c_str(), (dir / "g").c_str(), 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  CloseHandle(file);

  // With FILE_SHARE_DELETE added, the rename succeeds while this handle is still open.
  file = Open(path, R, SR | SD);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  EXPECT_TRUE(MoveFileExA(path.c_str(), (dir / "g").c_str(), 0));
  CloseHandle(file);
  // A handle without access does not stand in the way.
  file = Open(dir / "g", 0, 0);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  EXPECT_TRUE(DeleteFileA((dir / "g").c_str()));
  CloseHandle(file);
}

TEST(ShareModes, AcrossProcesses) {
  TempDir dir;
  const std::string path = dir / "f";
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, "data"));
  // The child opens read-write with share mode 0 and keeps the handle until the "release" file
  // appears.
  HANDLE child = TestSupport::StartChild(
      "HoldFile", {path, std::to_string(R | W), "0", dir / "ready", dir / "release"});
  ASSERT_NE(nullptr, child);
  // Probing only after "ready" exists ensures the child's handle is already open.
  ASSERT_TRUE(TestSupport::WaitForFile(dir / "ready", 10000));

  SetLastError(0xdeadbeef);
  // Even an open that shares everything fails, because the child's handle shares nothing.
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open(path, R, SR | SW | SD));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());

  // Writing "release" lets the child close its handle and exit 0; after that an exclusive open
  // must succeed.
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "release", "go"));
  EXPECT_EQ(0, TestSupport::WaitChild(child, 10000));
  CloseHandle(child);
  HANDLE file = Open(path, R | W, 0);
  EXPECT_NE(INVALID_HANDLE_VALUE, file);
  CloseHandle(file);
}

TEST(ShareModes, OtherProcessMeetsOurShareMode) {
  TempDir dir;
  const std::string path = dir / "f";
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, "data"));
  // This handle shares only reading: a child asking for write access is refused, and a child
  // sharing only writing would deny this handle's reading.
  HANDLE file = Open(path, R, SR);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  const struct {
    DWORD access, share;
    long exitCode;
  } cases[] = {
      {W, SR | SW, ERROR_SHARING_VIOLATION},
      {R, SW, ERROR_SHARING_VIOLATION},
      {R, SR | SW, 0},
  };
  for (const auto& c : cases) {
    HANDLE child = TestSupport::StartChild(
        "TryOpen", {path, std::to_string(c.access), std::to_string(c.share)});
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(c.exitCode, TestSupport::WaitChild(child, 10000));
    CloseHandle(child);
  }
  CloseHandle(file);
}

TEST(ShareModes, KilledHolderReleasesTheFile) {
  TempDir dir;
  const std::string path = dir / "f";
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, "data"));
  HANDLE child = TestSupport::StartChild(
      "HoldFile", {path, std::to_string(R | W), "0", dir / "ready", dir / "never"});
  ASSERT_NE(nullptr, child);
  ASSERT_TRUE(TestSupport::WaitForFile(dir / "ready", 10000));
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open(path, R, SR | SW));
  // Exit code 9 is what WaitChild must report; ending the process closes its handle, so the
  // exclusive open below succeeds.
  ASSERT_TRUE(TerminateProcess(child, 9));
  EXPECT_EQ(9, TestSupport::WaitChild(child, 10000));
  CloseHandle(child);
  HANDLE file = Open(path, R | W, 0);
  EXPECT_NE(INVALID_HANDLE_VALUE, file);
  CloseHandle(file);
}

}  // namespace
