// Folder creation and the program's and the user's folders.
#include <string>

#include "common/TestSupport.h"
#include "System/SystemQueries.h"

namespace {

using namespace Marrowstone::Setup;
using TestSupport::TempDir;

// Yields false both for a missing path and for a path that is a file.
bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Only one level is created: an empty path fails, an existing folder counts as success, and a
// missing parent makes the call fail without creating that parent.
TEST(Folders, CreateOneDirectory) {
  TempDir dir;
  EXPECT_FALSE(CreateOneDirectory(""));
  EXPECT_TRUE(CreateOneDirectory(dir / "new"));
  EXPECT_TRUE(IsFolder(dir / "new"));
  EXPECT_TRUE(CreateOneDirectory(dir / "new"));  // already there
  EXPECT_FALSE(CreateOneDirectory(dir / "missing\\child"));
  EXPECT_FALSE(IsFolder(dir / "missing"));
}

// Every missing ancestor is created. Forward slashes, doubled separators and a trailing separator
// are all accepted.
TEST(Folders, CreateDirectoryTreeCreatesEveryAncestor) {
  TempDir dir;
  EXPECT_TRUE(CreateDirectoryTree(dir / "a\\b\\c"));
  EXPECT_TRUE(IsFolder(dir / "a\\b\\c"));
  EXPECT_TRUE(CreateDirectoryTree(dir / "a\\b\\c"));  // all there already
  EXPECT_TRUE(CreateDirectoryTree(dir / "x/y//z\\"));
  EXPECT_TRUE(IsFolder(dir / "x\\y\\z"));
  // Double-byte names whose trail byte is 0x5C.
  const std::string japanese = dir / "\x83\x5c\x83\x74\x83\x67\\\x95\x5c";
  EXPECT_TRUE(CreateDirectoryTree(japanese));
  // The first double-byte name became a folder of its own, so the 0x5C byte inside a character is
  // not taken as a separator.
  EXPECT_TRUE(IsFolder(dir / "\x83\x5c\x83\x74\x83\x67"));
  EXPECT_TRUE(IsFolder(japanese));
  // A file in the way of an ancestor.
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "file", "x"));
  // A file where a folder is needed makes the call fail.
  EXPECT_FALSE(CreateDirectoryTree(dir / "file\\sub"));
}

TEST(Folders, GetModuleDirectoryIsTheProgramsFolder) {
  const std::string self = TestSupport::SelfPath();
  const std::string folder = GetModuleDirectory();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '\\');
  // The folder is the program's own path up to its last backslash, without the backslash.
  EXPECT_EQ(self.substr(0, self.find_last_of('\\')), folder);
  EXPECT_TRUE(IsFolder(folder));
}

TEST(Folders, GetAppDataDirectoryIsAnAbsoluteFolderPath) {
  const std::string folder = GetAppDataDirectory();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(IsAbsolutePath(folder)) << folder;
  EXPECT_NE(folder.back(), '\\') << folder;
  // GetFullPath leaves the folder unchanged, so it already has no forward slashes or doubled
  // separators.
  EXPECT_EQ(folder, GetFullPath(folder));
}

}  // namespace
