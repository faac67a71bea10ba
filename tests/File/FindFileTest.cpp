// Directory search: CFindFile (existence and pattern walks) and CEnumFilename (file lists).
#include <algorithm>
#include <string>
#include <vector>

#include "Base/File/CEnumFilename.h"
#include "System/CFindFile.h"
#include "common/TestSupport.h"

#ifndef _WIN32
#include <unistd.h>

#include "Platform/Posix/PathMap.h"
#endif

namespace {

// Makes `link` a link to the folder `target`; false where the system makes none.
#ifdef _WIN32
bool MakeFolderLink(const std::string& link, const std::string& target) {
  return CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE &&
         (GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
#else
bool MakeFolderLink(const std::string& link, const std::string& target) {
  std::string posixLink, posixTarget;
  return Platform::Posix::ToPosixPath(link.c_str(), posixLink) &&
         Platform::Posix::ToPosixPath(target.c_str(), posixTarget) &&
         symlink(posixTarget.c_str(), posixLink.c_str()) == 0;
}
#endif

using Marrowstone::Base::File::CEnumFilename;
using Marrowstone::Base::File::CFindFile;
using TestSupport::TempDir;

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ListOf(const CEnumFilename& found) {
  std::vector<std::string> names;
  for (size_t i = 0; i < found.Count(); ++i) names.push_back(found.Get(i));
  return names;
}

// The depth-first list of files below folder ("prefix" + name), in the system's order.
void ExpectedDepthFirst(const std::string& folder, const std::string& prefix,
                        std::vector<std::string>& out) {
  for (const auto& name : TestSupport::FolderEntriesInSystemOrder(folder)) {
    const std::string path = folder + "\\" + name;
    if (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
      ExpectedDepthFirst(path, prefix + name + "\\", out);
    } else {
      out.push_back(prefix + name);
    }
  }
}

TEST(CFindFile, MissingPathHoldsNoHandle) {
  TempDir dir;
  CFindFile finder;
  EXPECT_FALSE(finder.Exists(dir / "missing.txt"));
  EXPECT_FALSE(finder.IsOpen());
  EXPECT_FALSE(finder.Exists(dir / "missing\\*.*"));
  EXPECT_FALSE(finder.IsOpen());
  WIN32_FIND_DATAA data;
  EXPECT_FALSE(finder.FindNext(data));
}

TEST(CFindFile, ExistsForFilesFoldersAndPatterns) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "a.txt", "a"));
  ASSERT_TRUE(CreateDirectoryA((dir / "sub").c_str(), nullptr));
  CFindFile finder;
  EXPECT_TRUE(finder.Exists(dir / "a.txt"));
  EXPECT_TRUE(finder.IsOpen());
  EXPECT_TRUE(finder.Exists(dir / "sub"));
  EXPECT_TRUE(finder.Exists(dir / "*.txt"));
  EXPECT_FALSE(finder.Exists(dir / "*.dat"));
  EXPECT_FALSE(finder.IsOpen());
  EXPECT_TRUE(finder.Exists(dir / "A.TXT"));
  finder.Close();
  EXPECT_FALSE(finder.IsOpen());
  finder.Close();
}

TEST(CFindFile, WalksEveryMatchOfAPattern) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.dat", "\x83\x5c.txt"}) {
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / name, name));
  }
  CFindFile finder;
  WIN32_FIND_DATAA data;
  ASSERT_TRUE(finder.Find(dir / "*.txt", data));
  std::vector<std::string> names{data.cFileName};
  while (finder.FindNext(data)) names.push_back(data.cFileName);
  EXPECT_EQ(Sorted(names), Sorted({"a.txt", "b.txt", "\x83\x5c.txt"}));
  EXPECT_FALSE(finder.FindNext(data));
  // A new search replaces the old one.
  ASSERT_TRUE(finder.Find(dir / "c.dat", data));
  EXPECT_STREQ(data.cFileName, "c.dat");
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_FALSE(finder.FindNext(data));
}

// root: f1.txt, sub1\{s1.txt, deep\d.txt}, f2.dat, sub2\s2.txt, empty\, x.txt\inner.dat
void MakeTree(const TempDir& dir) {
  for (const char* folder : {"sub1", "sub1\\deep", "sub2", "empty", "x.txt"}) {
    ASSERT_TRUE(CreateDirectoryA((dir / folder).c_str(), nullptr)) << folder;
  }
  for (const char* file :
       {"f1.txt", "sub1\\s1.txt", "sub1\\deep\\d.txt", "f2.dat", "sub2\\s2.txt", "x.txt\\inner.dat"}) {
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / file, file)) << file;
  }
}

TEST(CEnumFilename, DescendsDepthFirstInTheSystemsOrder) {
  TempDir dir;
  MakeTree(dir);
  CEnumFilename found;
  found.Enumerate(dir.Path(), "*.*", true);
  std::vector<std::string> expected;
  ExpectedDepthFirst(dir.Path(), dir.Path() + "\\", expected);
  EXPECT_EQ(ListOf(found), expected);
  EXPECT_EQ(found.Count(), 6u);
  // Enumerate starts a new list.
  found.Enumerate(dir / "sub1", "*.*", true);
  EXPECT_EQ(Sorted(ListOf(found)), Sorted({dir / "sub1\\s1.txt", dir / "sub1\\deep\\d.txt"}));
}

TEST(CEnumFilename, WithoutDescentOnlyTheFolderItself) {
  TempDir dir;
  MakeTree(dir);
  CEnumFilename found;
  found.Enumerate(dir.Path(), "*.*", false);
  EXPECT_EQ(Sorted(ListOf(found)), Sorted({dir / "f1.txt", dir / "f2.dat"}));
  // A folder holding only folders gives nothing.
  ASSERT_TRUE(CreateDirectoryA((dir / "only").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir / "only\\a").c_str(), nullptr));
  found.Enumerate(dir / "only", "*.*", false);
  EXPECT_EQ(found.Count(), 0u);
  EXPECT_EQ(found.Get(0), "");
  found.Enumerate(dir / "missing", "*.*", true);
  EXPECT_EQ(found.Count(), 0u);
}

TEST(CEnumFilename, OnlyFoldersMatchingThePatternAreEntered) {
  TempDir dir;
  MakeTree(dir);
  CEnumFilename found;
  found.Enumerate(dir.Path(), "*.txt", true);
  // "x.txt" is a folder that matches; its "inner.dat" does not match inside it.
  EXPECT_EQ(Sorted(ListOf(found)), Sorted({dir / "f1.txt"}));
  found.Enumerate(dir.Path(), "*.dat", true);
  EXPECT_EQ(Sorted(ListOf(found)), Sorted({dir / "f2.dat"}));
}

TEST(CEnumFilename, LinksToFoldersAreNotEntered) {
  TempDir dir;
  MakeTree(dir);
  // Links back up the tree at two levels, and one across it: followed, the first two would make
  // the walk endless, the last would list sub2's file twice.
  if (!MakeFolderLink(dir / "sub1\\deep\\up", dir.Path()) || !MakeFolderLink(dir / "sub2\\back", dir / "sub2") ||
      !MakeFolderLink(dir / "across", dir / "sub2")) {
    GTEST_SKIP() << "no folder links here";
  }
  CEnumFilename found;
  found.Enumerate(dir.Path(), "*.*", true);
  EXPECT_EQ(Sorted(ListOf(found)), Sorted({dir / "f1.txt", dir / "f2.dat", dir / "sub1\\s1.txt",
                                           dir / "sub1\\deep\\d.txt", dir / "sub2\\s2.txt",
                                           dir / "x.txt\\inner.dat"}));
  // Started at a link, the walk lists what it leads to.
  found.Enumerate(dir / "across", "*.*", true);
  MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Wine, ListOf(found) == std::vector<std::string>{dir / "across\\s2.txt"})
      << "Wine lists nothing through a folder link that it made itself";
}

TEST(CEnumFilename, PathsAreNormalised) {
  TempDir dir;
  MakeTree(dir);
  CEnumFilename found;
  std::string slashed = dir.Path() + "/sub1/";
  found.Enumerate(slashed, "*.*", false);
  EXPECT_EQ(ListOf(found), std::vector<std::string>{dir / "sub1\\s1.txt"});
  // The paths of a sub-folder's files are normalised as well.
  found.Enumerate(slashed, "*.*", true);
  EXPECT_EQ(Sorted(ListOf(found)), Sorted({dir / "sub1\\s1.txt", dir / "sub1\\deep\\d.txt"}));
}

TEST(CEnumFilename, EmptyFolderGivesPathsRelativeToTheCurrentFolder) {
  TempDir dir;
  MakeTree(dir);
  char previous[MAX_PATH] = {};
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
  CEnumFilename found;
  found.Enumerate("", "*.*", true);
  std::vector<std::string> expected;
  ExpectedDepthFirst(dir.Path(), "", expected);
  ASSERT_TRUE(SetCurrentDirectoryA(previous));
  // Files of sub-folders are "sub1\s1.txt", found in the current folder's sub-folders (not in
  // "\sub1" at the root of the drive).
  EXPECT_EQ(ListOf(found), expected);
  EXPECT_EQ(found.Count(), 6u);
}

}  // namespace
