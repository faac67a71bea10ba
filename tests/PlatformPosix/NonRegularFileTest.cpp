// Device nodes, FIFOs and sockets through the layer's file functions: opening never blocks, and
// none of them is ever renamed, replaced, truncated, deleted or given other permissions.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Posix/PathMap.h"
#include "common/PrivateDevices.h"
#include "common/PosixPath.h"
#include "common/TestSupport.h"

namespace {

using TestSupport::CountUnlessError;
using TestSupport::TempDir;

std::string Posix(const std::string& windows) { return TestSupport::PosixPath(windows); }

// Checks in the private /dev (PrivateDevices.h): what the layer is asked to do to /dev/null
// through its own path.
int DeviceNodeChecks() {
  int failures = 0;
  TempDir dir;
  const std::string file = dir / "a.txt";
  if (!TestSupport::WriteFileBytes(file, "keep")) return 100;
  chmod(Posix(file).c_str(), 0600);  // a copy must not hand this mode to the device
  const char* const null = "Z:\\dev\\null";
  SetLastError(0xdeadbeef);
  CountUnlessError(failures, "move a file over /dev/null", MoveFileExA(file.c_str(), null, MOVEFILE_REPLACE_EXISTING), ERROR_ACCESS_DENIED);
  SetLastError(0xdeadbeef);
  CountUnlessError(failures, "move /dev/null away", MoveFileExA(null, (dir / "y").c_str(), MOVEFILE_REPLACE_EXISTING),
                   ERROR_INVALID_PARAMETER);
  SetLastError(0xdeadbeef);
  CountUnlessError(failures, "delete /dev/null", DeleteFileA(null), ERROR_INVALID_PARAMETER);
  // A link to the device moves and goes as the link it is; the device stays.
  symlink("/dev/null", Posix(dir / "link").c_str());
  if (!MoveFileExA((dir / "link").c_str(), (dir / "link2").c_str(), 0) || !DeleteFileA((dir / "link2").c_str())) {
    std::fprintf(stderr, "a link to the device cannot be moved and deleted\n");
    ++failures;
  }
  for (DWORD disposition : {CREATE_ALWAYS, TRUNCATE_EXISTING, OPEN_ALWAYS}) {
    HANDLE handle = CreateFileA(null, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                                FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_READONLY, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "/dev/null does not open with disposition %lu\n", static_cast<unsigned long>(disposition));
      ++failures;
    } else {
      CloseHandle(handle);
    }
  }
  SetFileAttributesA(null, FILE_ATTRIBUTE_READONLY);
  if (!CopyFileA(file.c_str(), null, FALSE)) {
    std::fprintf(stderr, "copying into /dev/null failed with %lu\n", static_cast<unsigned long>(GetLastError()));
    ++failures;
  }
  return failures;  // the /dev check of PrivateDevices::Run follows
}

TEST(NonRegularFiles, DeviceNodesAreNeverRenamedReplacedOrChanged) {
  if (!PrivateDevices::Available()) GTEST_SKIP() << "no private /dev here (needs a mount namespace)";
  EXPECT_EQ(0, PrivateDevices::Run(DeviceNodeChecks)) << "failed checks (see stderr), "
                                                      << PrivateDevices::kDevicesHarmed << ": /dev harmed";
}

// A FIFO and a socket in a temporary folder.
class PipeAndSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, mkfifo(Posix(dir / "fifo").c_str(), 0600));
    socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string path = Posix(dir / "sock");
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(0, bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "a.txt", "keep"));
  }
  void TearDown() override {
    // An open that blocked despite all is let go: a writer ends its wait.
    const int writer = open(Posix(dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    if (socketFd >= 0) close(socketFd);
    // The layer deletes neither: the test removes its own.
    unlink(Posix(dir / "fifo").c_str());
    unlink(Posix(dir / "sock").c_str());
  }
  bool StillThere(const char* name, mode_t type) {
    struct stat st;
    return lstat(Posix(dir / name).c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
  }

  TempDir dir;
  int socketFd = -1;
};

TEST_F(PipeAndSocket, OpeningFailsAtOnce) {
  for (const char* name : {"fifo", "sock"}) {
    for (DWORD access : {GENERIC_READ, GENERIC_WRITE}) {
      const std::string path = dir / name;
      auto open = std::async(std::launch::async, [path, access] {
        SetLastError(0xdeadbeef);
        HANDLE handle = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        const DWORD error = GetLastError();
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        return handle == INVALID_HANDLE_VALUE ? error : ERROR_SUCCESS;
      });
      const bool done = open.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
      if (!done) {
        // Let the blocked open go (a writer ends its wait), so the test can end.
        const int writer = ::open(Posix(path).c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
      }
      EXPECT_TRUE(done) << name << " blocks";
      EXPECT_EQ(433u, open.get()) << name << " (ERROR_NO_SUCH_DEVICE)";
    }
  }
}

TEST_F(PipeAndSocket, AreNeverMovedReplacedDeletedOrCopied) {
  const std::string file = dir / "a.txt";
  for (const char* name : {"fifo", "sock"}) {
    const std::string special = dir / name;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(MoveFileExA(special.c_str(), (dir / "moved").c_str(), 0)) << name;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << name;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(MoveFileExA(file.c_str(), special.c_str(), MOVEFILE_REPLACE_EXISTING)) << name;
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError()) << name;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeleteFileA(special.c_str())) << name;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << name;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CopyFileA(special.c_str(), (dir / "copy").c_str(), FALSE)) << name;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << name;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CopyFileA(file.c_str(), special.c_str(), FALSE)) << name;
    EXPECT_EQ(433u, GetLastError()) << name;
  }
  EXPECT_TRUE(StillThere("fifo", S_IFIFO));
  EXPECT_TRUE(StillThere("sock", S_IFSOCK));
  std::string kept;
  EXPECT_TRUE(TestSupport::ReadFileBytes(file, kept));
  EXPECT_EQ("keep", kept);
}

TEST(NonRegularFiles, DanglingLinksAreDeleted) {
  TempDir dir;
  ASSERT_EQ(0, symlink("/nonexistent/target", Posix(dir / "dangling").c_str()));
  EXPECT_TRUE(DeleteFileA((dir / "dangling").c_str())) << GetLastError();
  struct stat st;
  EXPECT_NE(0, lstat(Posix(dir / "dangling").c_str(), &st));
}

}  // namespace

namespace {

// A name on disk that is not UTF-8 (here Shift-JIS bytes, as a program on another system wrote
// it) is listed, and the listed name opens, moves and deletes the same file.
TEST(NonRegularFiles, NamesThatAreNotUtf8AreListedAndOpenAgain) {
  TempDir dir;
  const std::string raw = "\x83\x65\x83\x58\x83\x67.txt";  // "テスト.txt" in Shift-JIS bytes
  const std::string folder = "\x83\x74\x83\x48";            // "フォ" as a folder
  ASSERT_EQ(0, mkdir((Posix(dir.Path()) + "/" + folder).c_str(), 0700));
  {
    FILE* file = std::fopen((Posix(dir.Path()) + "/" + folder + "/" + raw).c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fputs("raw", file);
    std::fclose(file);
  }
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((dir / folder + "\\*.txt").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search) << "the file is hidden";
  EXPECT_EQ(raw, std::string(data.cFileName));
  FindClose(search);
  search = FindFirstFileA((dir / folder + "\\" + raw).c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search) << "not found by its own name";
  FindClose(search);
  std::string bytes;
  EXPECT_TRUE(TestSupport::ReadFileBytes(dir / folder + "\\" + raw, bytes));
  EXPECT_EQ("raw", bytes);
  EXPECT_TRUE(MoveFileExA((dir / folder + "\\" + raw).c_str(), (dir / folder + "\\moved.txt").c_str(), 0));
  EXPECT_TRUE(MoveFileExA((dir / folder + "\\moved.txt").c_str(), (dir / folder + "\\" + raw).c_str(), 0));
  EXPECT_TRUE(DeleteFileA((dir / folder + "\\" + raw).c_str()));
  EXPECT_TRUE(RemoveDirectoryA((dir / folder).c_str()));
}

}  // namespace
