// The add-on size: the walk over the add-on folder and the sizes it adds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Dialogs/DialogTestSupport.h"
#include "setup/RequiredSize.h"


namespace {

using namespace Marrowstone::Setup;
using TestSupport::TempDir;

std::vector<std::string> Sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(RequiredSize, WalksEveryFileBelowTheFolderAndAddsTheirSizes) {
  TempDir dir;
  const std::string root = dir / "disk";
  ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((root + "\\sub").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((root + "\\sub\\deep").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((root + "\\empty").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(root + "\\a.txt", std::string(10, 'a')));
  ASSERT_TRUE(TestSupport::WriteFileBytes(root + "\\noext", std::string(20, 'b')));
  ASSERT_TRUE(TestSupport::WriteFileBytes(root + "\\sub\\\x83\x5c.pak", std::string(300, 'c')));
  ASSERT_TRUE(TestSupport::WriteFileBytes(root + "\\sub\\deep\\d.bin", std::string(4000, 'd')));

  // The folder may be given with a trailing separator: the paths come out clean.
  for (const std::string& folder : {root, root + "\\"}) {
    EXPECT_EQ(Sorted(ListAddOnFiles(folder)),
              Sorted({root + "\\a.txt", root + "\\noext", root + "\\sub\\\x83\x5c.pak",
                      root + "\\sub\\deep\\d.bin"}))
        << folder;
    EXPECT_EQ(RequiredBytesOf(folder), 4330u) << folder;
  }
}

// Each file counts with its whole size: a 5 GiB file is not taken for 1 GiB, and a file of
// exactly 4 GiB is not taken for an empty one.
TEST(RequiredSize, FilesOfFourGibibytesAndMoreCountWhole) {
  TempDir dir;
  const std::uint64_t gib = 1024ull * 1024 * 1024;
  ASSERT_TRUE(DialogTest::WriteSparseFile(dir / "voice2.pak", 5 * gib));
  ASSERT_TRUE(DialogTest::WriteSparseFile(dir / "four.pak", 4 * gib));
  ASSERT_TRUE(DialogTest::WriteSparseFile(dir / "small.txt", 7));
  EXPECT_EQ(RequiredBytesOf(dir.Path()), 9 * gib + 7);
  EXPECT_EQ(MegabytesText(9 * gib + 7), "9216 MB");
}

TEST(RequiredSize, NothingToWalkCountsNothing) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "file.txt", "12345"));
  for (const std::string& folder : {dir / "missing", dir / "missing\\deeper", dir / "file.txt",
                                    std::string("Q:\\no drive"), std::string("\\\\no\\share")}) {
    EXPECT_TRUE(ListAddOnFiles(folder).empty()) << folder;
    EXPECT_EQ(RequiredBytesOf(folder), 0u) << folder;
  }
}

// An empty folder name measures the current folder, with names relative to it.
TEST(RequiredSize, EmptyFolderMeasuresTheCurrentFolder) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "sub").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "a.txt", "123"));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "sub\\b.txt", "4567"));
  TestSupport::ScopedCurrentFolder current(dir.Path());
  EXPECT_EQ(Sorted(ListAddOnFiles("")), Sorted({"a.txt", "sub\\b.txt"}));
  EXPECT_EQ(RequiredBytesOf(""), 7u);
}

// Links that lead back up the tree are not followed: the walk ends and counts each file once.
TEST(RequiredSize, LinkLoopsEndTheWalk) {
  TempDir dir;
  const std::string root = dir / "disk";
  ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((root + "\\sub").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(root + "\\a.txt", "123"));
  ASSERT_TRUE(TestSupport::WriteFileBytes(root + "\\sub\\b.txt", "4567"));
  // Two ways back up at each level: followed, they would make the walk endless.
  if (!DialogTest::MakeFolderLink(root + "\\sub\\up", root) ||
      !DialogTest::MakeFolderLink(root + "\\sub\\again", root)) {
    GTEST_SKIP() << "no folder links here";
  }
  EXPECT_EQ(Sorted(ListAddOnFiles(root)), Sorted({root + "\\a.txt", root + "\\sub\\b.txt"}));
  EXPECT_EQ(RequiredBytesOf(root), 7u);
}

// A file that the walk listed but that is gone when it is searched again adds nothing.
TEST(RequiredSize, PathsNoLongerFoundAddNothing) {
  DialogTest::ScopedSetupState restore;
  static std::vector<std::string> searched;
  searched.clear();
  DialogSystemCalls().findOne = [](const std::string& path, WIN32_FIND_DATAA& data) {
    searched.push_back(path);
    if (path == "gone") return false;
    data = WIN32_FIND_DATAA{};
    data.nFileSizeLow = 5;
    data.nFileSizeHigh = path == "big" ? 1 : 0;
    return true;
  };
  EXPECT_EQ(SumFileSizes({"a", "gone", "big", "b"}), 5u + 5u + (1ull << 32) + 5u);
  EXPECT_EQ(searched, (std::vector<std::string>{"a", "gone", "big", "b"}));
}

TEST(RequiredSize, ShownInWholeMebibytes) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 MB"},
      {1048575, "0 MB"},
      {1048576, "1 MB"},
      {2097151, "1 MB"},
      {5ull << 30, "5120 MB"},
      // Beyond 2^31 MiB the text shows the low 32 bits of the count as a signed number.
      {(1ull << 31) << 20, "-2147483648 MB"},
      {(1ull << 32) << 20, "0 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(MegabytesText(c.bytes), c.text) << c.bytes;
}

}  // namespace
