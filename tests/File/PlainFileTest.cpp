// Plain files through CFile (facade), CNormalFile and CFileWin32.
#include <gtest/gtest.h>

#include <string>

#include "Base/File/CFile.h"
#include "Base/File/CFileWin32.h"
#include "Base/File/CNormalFile.h"
#include "common/TestSupport.h"

namespace {

using Marrowstone::Base::File::CFile;
using Marrowstone::Base::File::CFileWin32;
using Marrowstone::Base::File::CNormalFile;
using TestSupport::TempDir;

// Reads the whole file at path; a failed read is recorded as a non-fatal failure naming the path,
// and the test goes on with whatever bytes holds.
std::string Contents(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(TestSupport::ReadFileBytes(path, bytes)) << path;
  return bytes;
}

using CurrentFolder = TestSupport::ScopedCurrentFolder;

// Load reports success as 1 and failure as 0; an empty path and a path to a missing file both
// fail, and the unopened file then reports size 0 and position 0.
TEST(PlainFile, EmptyOrMissingPathDoesNotLoad) {
  CFile file;
  EXPECT_EQ(0, file.Load(""));
  EXPECT_FALSE(file.IsOpen());
  TempDir dir;
  EXPECT_EQ(0, file.Load((dir / "missing.txt").c_str()));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(0u, file.GetSize());
  EXPECT_EQ(0u, file.Tell());
  char byte;
  EXPECT_EQ(0u, file.Read(&byte, 1, 1)) << "a closed file reads nothing";
}

TEST(PlainFile, RelativePathAndForwardSlashFindTheSameFile) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "cfg").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "cfg\\init.ini", "AppName Game\n"));
  CurrentFolder here(dir.Path());
  // While here exists the current folder is dir, so backslash, forward slash and a leading
  // dot-backslash must all reach the same file: its 13 bytes are the 12 characters of "AppName
  // Game" plus the newline.
  for (const char* path : {"cfg\\init.ini", "cfg/init.ini", ".\\cfg\\init.ini"}) {
    CFile file;
    ASSERT_EQ(1, file.Load(path)) << path;
    EXPECT_EQ(13u, file.GetSize()) << path;
  }
}

// Read(buffer, size, count) returns whole elements: asking for 3 elements of 4 bytes from a
// 10-byte file yields 2, yet all 10 bytes are copied and the position advances to 10.
TEST(PlainFile, ReadPastTheEndKeepsThePartialElement) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "ten.bin", "0123456789"));
  CFile file;
  ASSERT_EQ(1, file.Load((dir / "ten.bin").c_str()));
  char buffer[12] = {};
  EXPECT_EQ(2u, file.Read(buffer, 4, 3)) << "10 bytes hold two whole elements of 4";
  EXPECT_EQ("0123456789", std::string(buffer, 10)) << "the trailing part is in the buffer too";
  EXPECT_EQ(10u, file.Tell());
  EXPECT_EQ(0u, file.Read(buffer, 1, 1)) << "nothing is left";
  // Origin 0 counts from the start; from offset 2 the 8 remaining bytes make exactly two elements
  // of 4, so the buffer begins with "2345".
  ASSERT_TRUE(file.Seek(2, 0));
  EXPECT_EQ(2u, file.Read(buffer, 4, 2));
  EXPECT_EQ("2345", std::string(buffer, 4));
}

// A zero element size or a zero count returns 0 before anything moves: the read position stays at
// 1 and the newly created file stays empty.
TEST(PlainFile, ZeroSizeOrCountReadsAndWritesNothing) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "f.bin", "abcdef"));
  CFile file;
  ASSERT_EQ(1, file.Load((dir / "f.bin").c_str()));
  ASSERT_TRUE(file.Seek(1, 0));
  char buffer[8];
  EXPECT_EQ(0u, file.Read(buffer, 0, 5));
  EXPECT_EQ(0u, file.Read(buffer, 5, 0));
  EXPECT_EQ(1u, file.Tell()) << "the position did not move";
  CFile out;
  ASSERT_TRUE(out.Create((dir / "g.bin").c_str(), true));
  EXPECT_EQ(0u, out.Write("x", 0, 1));
  EXPECT_EQ(0u, out.Write("x", 1, 0));
  EXPECT_EQ(0u, out.GetSize());
}

TEST(PlainFile, CreateAppendsOrTruncates) {
  TempDir dir;
  const std::string path = dir / "log.txt";
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, "old;"));
  {
    // Each CFile lives in its own block so it is closed before Contents opens the file; an open
    // writer keeps readers out, as WritersExcludeEveryoneAndReadersShare shows.
    CFile file;
    ASSERT_TRUE(file.Create(path.c_str(), false));
    EXPECT_EQ(4u, file.Tell()) << "appending starts at the end";
    // Write returns the number of whole elements written: 2 elements of 1 byte here, 1 element of
    // 3 bytes below.
    EXPECT_EQ(2u, file.Write("ab", 1, 2));
  }
  EXPECT_EQ("old;ab", Contents(path));
  {
    CFile file;
    ASSERT_TRUE(file.Create(path.c_str(), true));
    EXPECT_EQ(1u, file.Write("new", 3, 1));
  }
  EXPECT_EQ("new", Contents(path));
  {
    CFile file;
    ASSERT_TRUE(file.Create((dir / "fresh.txt").c_str(), false)) << "a missing file is created";
  }
  EXPECT_EQ("", Contents(dir / "fresh.txt"));
}

TEST(PlainFile, CreateInMissingFolderFailsAndLeavesAnEmptyImplementation) {
  TempDir dir;
  CFile file;
  // Create does not make missing folders: with no\such absent it fails, and the object then
  // refuses writes and seeks like a closed file.
  EXPECT_FALSE(file.Create((dir / "no\\such\\file.txt").c_str(), true));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(0u, file.Write("x", 1, 1));
  EXPECT_FALSE(file.Seek(0, 0));
}

TEST(PlainFile, SeekOriginsAndOutOfRangePositions) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "f.bin", "0123456789"));
  CFile file;
  ASSERT_EQ(1, file.Load((dir / "f.bin").c_str()));
  ASSERT_TRUE(file.Seek(3, 0));
  // Origin 1 is relative to the current position, so 3 then +2 gives 5; origin 2 counts from the
  // end, so -4 in a 10-byte file gives 6.
  ASSERT_TRUE(file.Seek(2, 1));
  EXPECT_EQ(5u, file.Tell());
  EXPECT_FALSE(file.Seek(1, 3)) << "origin 3 does not exist";
  EXPECT_EQ(5u, file.Tell()) << "a refused seek does not move";
  ASSERT_TRUE(file.Seek(-4, 2));
  EXPECT_EQ(6u, file.Tell());
  EXPECT_FALSE(file.Seek(-1, 0)) << "before the start";
  // Beyond the end is a valid position for the system, but there is nothing to read there.
  ASSERT_TRUE(file.Seek(20, 0));
  char buffer[4];
  EXPECT_EQ(0u, file.Read(buffer, 1, 4));
  file.Rewind();
  EXPECT_EQ(0u, file.Tell());
}

TEST(PlainFile, ExactCountReadFailsAtTheEndAndReturnsToItsStart) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "f.bin", "0123456789"));
  // CFileWin32 reads all or nothing: Read(buffer, n) returns a bool, and from position 4 only 6 of
  // the 8 requested bytes exist, so it fails and restores the position.
  CFileWin32 file;
  ASSERT_TRUE(file.OpenRead((dir / "f.bin").c_str()));
  EXPECT_EQ(10u, file.GetSize());
  ASSERT_TRUE(file.Seek(4, FILE_BEGIN));
  char buffer[16];
  EXPECT_FALSE(file.Read(buffer, 8));
  EXPECT_EQ(4u, file.Tell()) << "back where the read began";
  EXPECT_TRUE(file.Read(buffer, 6));
  EXPECT_EQ("456789", std::string(buffer, 6));
  EXPECT_FALSE(file.IsWritable());
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(0xFFFFFFFFu, file.GetSize());
  EXPECT_EQ(0u, file.Tell());
  EXPECT_FALSE(file.Read(buffer, 1));
  EXPECT_FALSE(file.Write(buffer, 1));
}

TEST(PlainFile, WriteThroughFilesWriteAndReadBack) {
  TempDir dir;
  CFileWin32 file;
  // Write-through is set before OpenWrite; the same handle is then rewound and read, so a file
  // opened for writing reads back its 100000 bytes.
  file.SetWriteThrough(true);
  ASSERT_TRUE(file.OpenWrite((dir / "w.bin").c_str(), true));
  EXPECT_TRUE(file.IsWritable());
  const std::string data(100000, 'w');
  ASSERT_TRUE(file.Write(data.data(), static_cast<uint32_t>(data.size())));
  file.Rewind();
  std::string back(data.size(), '\0');
  ASSERT_TRUE(file.Read(&back[0], static_cast<uint32_t>(back.size())));
  EXPECT_EQ(data, back);
}

TEST(PlainFile, WritersExcludeEveryoneAndReadersShare) {
  TempDir dir;
  const std::string path = dir / "shared.txt";
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, "data"));
  {
    CFile reader, secondReader, writer;
    // The block ends with all three objects destroyed, which frees the file for the writer below.
    ASSERT_EQ(1, reader.Load(path.c_str()));
    EXPECT_EQ(1, secondReader.Load(path.c_str())) << "readers share";
    EXPECT_FALSE(writer.Create(path.c_str(), false)) << "a reader allows no writer";
  }
  CFile writer;
  ASSERT_TRUE(writer.Create(path.c_str(), false));
  CFile reader, secondWriter;
  EXPECT_EQ(0, reader.Load(path.c_str())) << "an open writer excludes readers";
  EXPECT_FALSE(secondWriter.Create(path.c_str(), false)) << "and other writers";
  EXPECT_FALSE(reader.IsOpen());
}

// Holds `args[0]` open (for writing when args[1] is "write"), says so by creating args[2] and
// keeps it open until args[3] appears.
MS_TEST_CHILD(HoldFile) {
  // Exit codes tell the parent which step failed: 10 wrong argument count, 11 open failed, 12
  // ready file not written, 13 done file not seen within the 10000 wait.
  if (args.size() != 4) return 10;
  CFile file;
  // Writing mode uses an appending Create so the file's content survives; reading mode counts only
  // a Load result of 1 as open.
  const bool open = args[1] == "write" ? file.Create(args[0].c_str(), false)
                                       : file.Load(args[0].c_str()) == 1;
  if (!open) return 11;
  if (!TestSupport::WriteFileBytes(args[2], "ready")) return 12;
  return TestSupport::WaitForFile(args[3], 10000) ? 0 : 13;
}

TEST(PlainFile, ShareModesHoldAcrossProcesses) {
  TempDir dir;
  const std::string path = dir / "held.txt";
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, "data"));
  for (const char* mode : {"write", "read"}) {
    const std::string ready = dir / (std::string(mode) + ".ready");
    const std::string done = dir / (std::string(mode) + ".done");
    HANDLE child = TestSupport::StartChild("HoldFile", {path, mode, ready, done});
    ASSERT_NE(nullptr, child);
    // The parent checks only once the ready file exists, so every check below runs while the child
    // still holds the file.
    ASSERT_TRUE(TestSupport::WaitForFile(ready, 10000)) << mode;
    CFile reader, writer;
    if (std::string(mode) == "write") {
      EXPECT_EQ(0, reader.Load(path.c_str())) << "the other process writes";
    } else {
      EXPECT_EQ(1, reader.Load(path.c_str())) << "the other process only reads";
    }
    EXPECT_FALSE(writer.Create(path.c_str(), false)) << mode;
    reader.Close();
    ASSERT_TRUE(TestSupport::WriteFileBytes(done, "done"));
    // Exit code 0 means the child opened the file, announced it and saw the done file in time.
    EXPECT_EQ(0, TestSupport::WaitChild(child, 10000)) << mode;
    CloseHandle(child);
  }
  CFile writer;
  EXPECT_TRUE(writer.Create(path.c_str(), false)) << "free again once the child ended";
}

TEST(PlainFile, NormalFileSeekMapsOrigins) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "f.bin", "0123456789"));
  CNormalFile file;
  ASSERT_EQ(1, file.Load((dir / "f.bin").c_str()));
  // CNormalFile maps origin 2 to the end, so -1 lands on the last byte '9'; an origin of -1 is
  // refused.
  EXPECT_TRUE(file.Seek(-1, 2));
  char c = 0;
  EXPECT_EQ(1u, file.Read(&c, 1, 1));
  EXPECT_EQ('9', c);
  EXPECT_FALSE(file.Seek(0, -1));
}

}  // namespace
