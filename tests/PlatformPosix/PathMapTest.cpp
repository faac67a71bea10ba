// Drives, name conversion and letter-case lookup of the native layer, and the file semantics
// that only it can show (permission bits, extended attributes, names without a CP932 form).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "Platform/Posix/DiskSpace.h"
#include "Platform/Posix/PathMap.h"
#include "common/PosixPath.h"
#include "common/TestSupport.h"

namespace {

using Platform::Posix::ToPosixPath;
using Platform::Posix::ToWindowsPath;
using TestSupport::TempDir;

std::string Posix(const std::string& windows) { return TestSupport::PosixPath(windows); }

bool PosixExists(const std::string& posix) {
  struct stat st;
  return lstat(posix.c_str(), &st) == 0;
}

void Touch(const std::string& posix) { std::ofstream(posix) << "x"; }

// A drives folder with C: and D: (a CD-ROM) mapped to fresh folders; the layer's environment
// variable points at it for the test and the current folder is restored afterwards.
class MappedDrives : public testing::Test {
 protected:
  void SetUp() override {
    m_Root = Posix(m_Dir.Path());
    m_C = m_Root + "/c-drive";
    m_D = m_Root + "/d-drive";
    ASSERT_EQ(0, mkdir((m_Root + "/drives").c_str(), 0777));
    ASSERT_EQ(0, mkdir(m_C.c_str(), 0777));
    ASSERT_EQ(0, mkdir(m_D.c_str(), 0777));
    ASSERT_EQ(0, symlink(m_C.c_str(), (m_Root + "/drives/c:").c_str()));
    ASSERT_EQ(0, symlink(m_D.c_str(), (m_Root + "/drives/D:").c_str()));
    std::ofstream(m_Root + "/drives/cdrom") << "d\n";
    char saved[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, saved);
    m_Saved = saved;
    setenv("MS_WIN32_DRIVES", (m_Root + "/drives").c_str(), 1);
  }
  void TearDown() override {
    SetCurrentDirectoryA(m_Saved.c_str());
    unsetenv("MS_WIN32_DRIVES");
    // Drive links have names the layer refuses (':'): they go here.
    for (const char* name : {"c:", "D:", "e:", "cdrom"}) unlink((m_Root + "/drives/" + name).c_str());
  }

  TempDir m_Dir;
  std::string m_Root, m_C, m_D, m_Saved;
};

TEST_F(MappedDrives, DriveTypesAndPaths) {
  EXPECT_EQ(static_cast<UINT>(DRIVE_FIXED), GetDriveTypeA("C:\\"));
  EXPECT_EQ(static_cast<UINT>(DRIVE_CDROM), GetDriveTypeA("d:\\"));
  EXPECT_EQ(static_cast<UINT>(DRIVE_NO_ROOT_DIR), GetDriveTypeA("E:\\"));
  EXPECT_EQ(static_cast<UINT>(DRIVE_FIXED), GetDriveTypeA("Z:\\"));

  ASSERT_TRUE(CreateDirectoryA("C:\\Game", nullptr));
  EXPECT_TRUE(PosixExists(m_C + "/Game"));
  ASSERT_TRUE(TestSupport::WriteFileBytes("C:\\Game\\sys_1.pak", "pak"));
  EXPECT_EQ(m_C + "/Game/sys_1.pak", Posix("c:\\GAME\\SYS_1.PAK"));
  EXPECT_EQ("C:\\Game\\sys_1.pak", ToWindowsPath(m_C + "/Game/sys_1.pak"));
  EXPECT_EQ("C:\\", ToWindowsPath(m_C));
  EXPECT_EQ("D:\\x", ToWindowsPath(m_D + "/x"));
  // Everything else is under Z:, including the folder that holds the drives.
  EXPECT_EQ("Z:\\", ToWindowsPath("/"));
  std::string rootWindows = "Z:" + m_Root + "\\c-drive-not";
  std::replace(rootWindows.begin(), rootWindows.end(), '/', '\\');
  EXPECT_EQ(rootWindows, ToWindowsPath(m_Root + "/c-drive-not"));

  // ".." stops at the drive's root, never reaching the folder above it.
  EXPECT_EQ(m_C + "/Game", Posix("C:\\..\\..\\Game"));
  // A free-space query of a mapped drive answers for its folder's volume.
  ULARGE_INTEGER total;
  EXPECT_TRUE(GetDiskFreeSpaceExA("D:\\", nullptr, &total, nullptr));
}

TEST_F(MappedDrives, CurrentFolderPerDrive) {
  ASSERT_TRUE(CreateDirectoryA("C:\\Game", nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Game"));
  char buffer[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, buffer), 0u);
  EXPECT_STREQ("C:\\Game", buffer);
  // The POSIX working folder follows, so relative POSIX calls and children agree.
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  EXPECT_EQ(m_C + "/Game", cwd);

  ASSERT_TRUE(SetCurrentDirectoryA("D:\\"));
  EXPECT_EQ(9u, GetFullPathNameA("C:x", MAX_PATH, buffer, nullptr));
  EXPECT_STREQ("C:\\Game\\x", buffer);
  EXPECT_GT(GetFullPathNameA("x", MAX_PATH, buffer, nullptr), 0u);
  EXPECT_STREQ("D:\\x", buffer);
}

TEST_F(MappedDrives, ChangedLinksAndMovedFoldersAreSeenAtOnce) {
  // Each step changes the mapping of C: behind the layer's back, right after a lookup on it.
  const std::string link = m_Root + "/drives/c:";
  const std::string via = m_Root + "/via";  // a link between the drive's link and its folder
  const std::string moved = m_Root + "/c-moved";
  const std::string otherDrives = m_Root + "/other-drives";
  ASSERT_EQ(0, mkdir(otherDrives.c_str(), 0777));
  ASSERT_EQ(0, symlink(m_D.c_str(), (otherDrives + "/c:").c_str()));
  const auto relink = [&](const std::string& from, const std::string& to) {
    unlink(from.c_str());
    return symlink(to.c_str(), from.c_str()) == 0;
  };
  const struct {
    const char* change;
    std::function<bool()> make;
    std::string posix;  // of C:\x, empty when C: is not mapped
  } steps[] = {
      {"first use", [] { return true; }, m_C + "/x"},
      {"link to another folder", [&] { return relink(link, m_D); }, m_D + "/x"},
      {"link through a link", [&] { return relink(link, via) && relink(via, m_C); }, m_C + "/x"},
      {"folder moved, the link between follows",
       [&] { return rename(m_C.c_str(), moved.c_str()) == 0 && relink(via, moved); }, moved + "/x"},
      {"link between to another folder", [&] { return relink(via, m_D); }, m_D + "/x"},
      {"another drives folder",
       [&] { return setenv("MS_WIN32_DRIVES", otherDrives.c_str(), 1) == 0 && relink(link, moved); }, m_D + "/x"},
      {"back, and the link removed",
       [&] { return setenv("MS_WIN32_DRIVES", (m_Root + "/drives").c_str(), 1) == 0 && unlink(link.c_str()) == 0; },
       ""},
      {"link again", [&] { return relink(link, moved); }, moved + "/x"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change);
    ASSERT_TRUE(step.make());
    std::string posix;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(!step.posix.empty(), ToPosixPath("C:\\x", posix));
    if (step.posix.empty()) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    } else {
      EXPECT_EQ(step.posix, posix);
    }
  }
  unlink(via.c_str());
  unlink((otherDrives + "/c:").c_str());
}

TEST_F(MappedDrives, UnmappedAndDanglingDrives) {
  ASSERT_EQ(0, symlink((m_Root + "/missing").c_str(), (m_Root + "/drives/e:").c_str()));
  EXPECT_EQ(static_cast<UINT>(DRIVE_NO_ROOT_DIR), GetDriveTypeA("E:\\"));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("E:\\x\\y"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
  std::string posix;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ToPosixPath("\\\\server\\share\\x", posix));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

// Opens, searches and tests files as a member load does; true when every answer is right.
bool LookupsAnswer(const std::string& folder) {
  const std::string existing = folder + "\\a-file-with-a-rather-long-name.txt";
  const std::string missing = folder + "\\a-missing-folder-with-a-long-name\\member.txt";
  HANDLE file = CreateFileA(existing.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  bool right = file != INVALID_HANDLE_VALUE && CloseHandle(file);
  right = right && CreateFileA(missing.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr) == INVALID_HANDLE_VALUE &&
          GetLastError() == ERROR_PATH_NOT_FOUND;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(existing.c_str(), &data);
  right = right && search != INVALID_HANDLE_VALUE && FindClose(search);
  return right && GetFileAttributesA(missing.c_str()) == INVALID_FILE_ATTRIBUTES &&
         GetFileAttributesA(existing.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Looks files up in args[0] now and again from a static destructor, which runs after the main
// thread's per-thread objects are destroyed; creates args[1] when every answer was right.
MS_TEST_CHILD(LookupsAtExit) {
  if (args.size() != 2) return 90;
  static struct AtExit {
    std::string folder, report;
    ~AtExit() {
      if (LookupsAnswer(folder)) TestSupport::WriteFileBytes(report, "right");
    }
  } atExit;
  atExit.folder = args[0];
  atExit.report = args[1];
  return LookupsAnswer(args[0]) ? 0 : 91;
}

TEST(Lookups, WorkFromStaticDestructors) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "a-file-with-a-rather-long-name.txt", "x"));
  HANDLE child = TestSupport::StartChild("LookupsAtExit", {dir.Path(), dir / "report"});
  ASSERT_NE(nullptr, child);
  EXPECT_EQ(0, TestSupport::WaitChild(child, 10000));
  CloseHandle(child);
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "report").c_str()));
}

TEST(LetterCase, ExistingNamesAreFoundInAnyCaseOfAsciiLetters) {
  TempDir dir;
  const std::string root = Posix(dir.Path());
  ASSERT_EQ(0, mkdir((root + "/Foo").c_str(), 0777));
  Touch(root + "/Foo/Bar.txt");
  EXPECT_EQ(root + "/Foo/Bar.txt", Posix(dir / "FOO\\bar.TXT"));
  // A missing last component keeps its spelling, so it can be created as asked.
  EXPECT_EQ(root + "/Foo/New.TXT", Posix(dir / "foo\\New.TXT"));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "fOO\\BAR.txt").c_str()));

  // Full-width letters are different characters: U+FF41 is not found as U+FF21.
  Touch(root + "/\xEF\xBD\x81.txt");
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "\x82\x81.txt").c_str()));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "\x82\x60.txt").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

  // Two spellings on a case-sensitive file system: an exact match wins, else the least name.
  Touch(root + "/dup");
  Touch(root + "/DUP");
  EXPECT_EQ(root + "/dup", Posix(dir / "dup"));
  EXPECT_EQ(root + "/DUP", Posix(dir / "Dup"));
}

TEST(Names, RefusedCharactersInPlainAndDoubleByteNames) {
  // The same characters are refused whether the path is plain ASCII or has double-byte names
  // (which are checked character by character: a trail byte is never a refused character).
  TempDir dir;
  const std::string root = Posix(dir.Path());
  const std::string so = "\x83\x5c";    // a trail byte that is a backslash
  const std::string po = "\x83\x7c";    // a trail byte that is '|'
  for (const std::string& folder : {std::string("plain"), so + po}) {
    SCOPED_TRACE(folder);
    for (const char refused : {'\x01', '\x1f', '<', '>', ':', '"', '|', '?', '*'}) {
      std::string posix;
      SetLastError(0xdeadbeef);
      EXPECT_FALSE(ToPosixPath((dir / (folder + "\\a" + refused + "b")).c_str(), posix)) << int{refused};
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), GetLastError()) << int{refused};
    }
    std::string posix;
    EXPECT_TRUE(ToPosixPath((dir / (folder + "\\a\x7f" + po + "b")).c_str(), posix));
  }
  std::string posix;
  ASSERT_TRUE(ToPosixPath((dir / (so + po + "\\x")).c_str(), posix));
  EXPECT_EQ(root + "/\xE3\x82\xBD\xE3\x83\x9D/x", posix);
}

TEST(Names, NamesWithoutCodePageFormFailCleanly) {
  TempDir dir;
  const std::string root = Posix(dir.Path());
  Touch(root + "/caf\xC3\xA9.txt");  // e acute has no code page 932 form
  Touch(root + "/plain.txt");
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((dir / "*.txt").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  EXPECT_STREQ("plain.txt", data.cFileName);
  EXPECT_FALSE(FindNextFileA(search, &data));
  FindClose(search);
  EXPECT_EQ("", ToWindowsPath(root + "/caf\xC3\xA9.txt"));
  for (const char* bad : {"bad\x85\x40", "bad\x83\x20z", "bad\xFD"}) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(TestSupport::WriteFileBytes(dir / bad, "x")) << bad;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), GetLastError()) << bad;
  }
  // The layer cannot name it, so it cannot remove it either.
  EXPECT_EQ(0, unlink((root + "/caf\xC3\xA9.txt").c_str()));
}

TEST(Links, ReportedAsReparsePointsAndRemovedThemselves) {
  TempDir dir;
  TempDir elsewhere;
  const std::string root = Posix(dir.Path());
  const std::string target = Posix(elsewhere.Path());
  Touch(target + "/keep.txt");
  ASSERT_EQ(0, symlink(target.c_str(), (root + "/folder-link").c_str()));
  ASSERT_EQ(0, symlink((target + "/keep.txt").c_str(), (root + "/file-link").c_str()));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
            GetFileAttributesA((dir / "folder-link").c_str()));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT),
            GetFileAttributesA((dir / "file-link").c_str()));
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((dir / "folder-*").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
            data.dwFileAttributes);
  FindClose(search);
  // Removing the tree removes the links, not what they point to.
  EXPECT_TRUE(TestSupport::RemoveTree(dir.Path()));
  EXPECT_FALSE(PosixExists(root));
  EXPECT_TRUE(PosixExists(target + "/keep.txt"));
}

TEST(Attributes, ReadOnlyIsEnforcedAndStoredInPermissionBits) {
  TempDir dir;
  const std::string path = dir / "ro";
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, "keep"));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  struct stat st;
  ASSERT_EQ(0, stat(Posix(path).c_str(), &st));
  EXPECT_EQ(0u, st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
  char stored[16] = {};
  ASSERT_GT(getxattr(Posix(path).c_str(), "user.mswin32.attributes", stored, sizeof stored - 1), 0);
  EXPECT_STREQ("0x2", stored);

  // Windows refuses writing and replacing a read-only file (the reference run as root does not).
  for (DWORD disposition : {OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING, OPEN_ALWAYS}) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                disposition, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError()) << disposition;
  }
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "other", "new"));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(MoveFileExA((dir / "other").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  std::string bytes;
  ASSERT_TRUE(TestSupport::ReadFileBytes(path, bytes));
  EXPECT_EQ("keep", bytes);

  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));
  ASSERT_EQ(0, stat(Posix(path).c_str(), &st));
  EXPECT_NE(0u, st.st_mode & S_IWUSR);
  EXPECT_LT(getxattr(Posix(path).c_str(), "user.mswin32.attributes", stored, sizeof stored), 0);
  // A file made read-only by other programs reads as read-only.
  ASSERT_EQ(0, chmod(Posix(path).c_str(), 0444));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE),
            GetFileAttributesA(path.c_str()));
  ASSERT_EQ(0, chmod(Posix(path).c_str(), 0644));
}

TEST(Files, CaseOnlyRenameTakesTheNewSpelling) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "m1", "1"));
  ASSERT_TRUE(MoveFileExA((dir / "m1").c_str(), (dir / "M1").c_str(), 0));
  const std::string root = Posix(dir.Path());
  EXPECT_TRUE(PosixExists(root + "/M1"));
  EXPECT_FALSE(PosixExists(root + "/m1"));
}

TEST(Files, ExclusiveHandlesConflictWithinOneProcess) {
  // The share markers belong to each handle, not to the process.
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "f", "x"));
  HANDLE first = CreateFileA((dir / "f").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, first);
  HANDLE second = CreateFileA((dir / "F").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(INVALID_HANDLE_VALUE, second);
  CloseHandle(first);
}

TEST(DiskSpace, ClusterCountsOfHugeVolumesScaleInsteadOfWrapping) {
  using Platform::Posix::ToClusterCounts;
  const auto small = ToClusterCounts(4096, 66053021, 18911032);
  EXPECT_EQ(8u, small.sectorsPerCluster);
  EXPECT_EQ(512u, small.bytesPerSector);
  EXPECT_EQ(66053021u, small.totalClusters);
  EXPECT_EQ(18911032u, small.freeClusters);
  // 100 TB of 4 KB blocks: 2^34.6 clusters do not fit 32 bits.
  const uint64_t blocks = 26843545600ull;
  const auto huge = ToClusterCounts(4096, blocks, blocks / 2);
  const uint64_t bytes = static_cast<uint64_t>(huge.sectorsPerCluster) * huge.bytesPerSector;
  EXPECT_EQ(blocks * 4096, bytes * huge.totalClusters);
  EXPECT_EQ(blocks * 4096 / 2, bytes * huge.freeClusters);
  const auto odd = ToClusterCounts(1024, 10, 3);
  EXPECT_EQ(2u, odd.sectorsPerCluster);
  EXPECT_EQ(10u, odd.totalClusters);
}

}  // namespace
