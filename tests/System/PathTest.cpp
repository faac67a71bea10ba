// Path helpers: absolute paths, full paths, parents, the parts of a path and drive roots.
#include <string>

#include "common/TestSupport.h"
#include "System/SystemQueries.h"

namespace {

using namespace Marrowstone::Setup;

TEST(Paths, IsAbsolutePath) {
  const struct {
    const char* path;
    bool absolute;
  } cases[] = {{"\\\\server\\share", true}, {"\\\\", true},   {"C:\\x", true},  {"C:", true},
               {"x:y", true},               {"abc:", true},   {"\\x", false},   {"\\", false},
               {"/x", false},               {"//x", false},   {"x\\y", false},  {"", false},
               {"\x83\x5c\\x", false}};
  // A path counts as absolute when it starts with two backslashes or has a drive-style colon, as
  // in "x:y" or "abc:". A single rooted backslash, forward slashes, and a double-byte character
  // whose second byte is 0x5C do not count.
  for (const auto& c : cases) EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
}

// Forward slashes become backslashes and doubled separators collapse. "." and ".." are kept as
// they are, and only relative names get the current folder prepended.
TEST(Paths, GetFullPath) {
  EXPECT_EQ(GetFullPath(""), "");
  EXPECT_EQ(GetFullPath("C:/x//y"), "C:\\x\\y");
  EXPECT_EQ(GetFullPath("C:\\a\\..\\.\\b"), "C:\\a\\..\\.\\b");
  EXPECT_EQ(GetFullPath("\\\\server\\share//x"), "\\\\server\\share\\x");
  char current[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
  ASSERT_GT(length, 0u);
  std::string folder(current, length);
  // GetCurrentDirectoryA ends in a backslash only at a drive root, so one is added only when it is
  // missing.
  if (folder.back() != '\\') folder += '\\';
  EXPECT_EQ(GetFullPath("readme.txt"), folder + "readme.txt");
}

// A trailing backslash is dropped before the last part is removed. A drive with nothing after it,
// a root, a bare name, a lone server name and a single rooted part are all returned unchanged.
TEST(Paths, GetParentDirectory) {
  const struct {
    const char* path;
    const char* parent;
  } cases[] = {
      {"C:\\A\\B", "C:\\A"},
      {"C:\\A\\B\\", "C:\\A"},
      {"C:\\A", "C:"},
      {"C:\\", "C:\\"},
      {"C:", "C:"},
      {"file", "file"},
      {"\\\\server\\share", "\\\\server"},
      {"\\\\server", "\\\\server"},
      {"\\x", "\\x"},
      {"C:/A//B", "C:\\A"},
      {"a\\b", "a"},
      {"C:\\\x83\x5c", "C:"},
      {"C:\\\x83\x5c\\x", "C:\\\x83\x5c"},
      // A double-byte first character ends the leading backslashes as any other does.
      {"\x83\x5c\\x", "\x83\x5c"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetParentDirectory(c.path), c.parent) << c.path;
}

// The drive is a leading letter and colon. The directory runs up to and including the last
// separator, so UNC prefixes land there. The extension starts at the last dot of the name, so
// ".profile" is all extension and "file." has just ".".
TEST(Paths, SplitPathPartsFollowsTheRunTimeRules) {
  const struct {
    const char* path;
    PathParts parts;
  } cases[] = {
      {"C:\\dir\\file.txt", {"C:", "\\dir\\", "file", ".txt"}},
      {"file", {"", "", "file", ""}},
      {"a.b.c", {"", "", "a.b", ".c"}},
      {"dir.x\\file", {"", "dir.x\\", "file", ""}},
      {"\\\\server\\share\\x.y", {"", "\\\\server\\share\\", "x", ".y"}},
      {"C:file.txt", {"C:", "", "file", ".txt"}},
      {"C:/a/b", {"C:", "/a/", "b", ""}},
      {".profile", {"", "", "", ".profile"}},
      {"file.", {"", "", "file", "."}},
      {"C:\\", {"C:", "\\", "", ""}},
      {"", {"", "", "", ""}},
      {"C:\\\x83\x5c\x95\x5c.txt", {"C:", "\\", "\x83\x5c\x95\x5c", ".txt"}},
      {"\x83\x5c\\\x95\x5c", {"", "\x83\x5c\\", "\x95\x5c", ""}},
  };
  for (const auto& c : cases) {
    const PathParts parts = SplitPathParts(c.path);
    EXPECT_EQ(parts.drive, c.parts.drive) << c.path;
    EXPECT_EQ(parts.directory, c.parts.directory) << c.path;
    EXPECT_EQ(parts.name, c.parts.name) << c.path;
    EXPECT_EQ(parts.extension, c.parts.extension) << c.path;
  }
}

// The file is what follows the last separator. The folder loses a trailing backslash except at a
// root ("\", "\\"), but keeps a trailing forward slash.
TEST(Paths, SplitPath) {
  const struct {
    const char* path;
    const char* folder;
    const char* file;
  } cases[] = {
      {"C:\\Setup\\setup.exe", "C:\\Setup", "setup.exe"},
      {"C:\\setup.exe", "C:", "setup.exe"},
      {"\\setup.exe", "\\", "setup.exe"},
      {"\\\\x", "\\\\", "x"},
      {"setup.exe", "", "setup.exe"},
      {"\\\\server\\share\\x", "\\\\server\\share", "x"},
      {"C:/a/b.c", "C:/a/", "b.c"},
      {"C:\\a\\", "C:\\a", ""},
      {"C:\\\x83\x5c\\x", "C:\\\x83\x5c", "x"},
      {"\x83\x5c\\x", "\x83\x5c", "x"},
  };
  for (const auto& c : cases) {
    // Both outputs start as "junk" to show they are overwritten even when the result is empty.
    std::string folder = "junk", file = "junk";
    SplitPath(c.path, folder, file);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(file, c.file) << c.path;
  }
}

// The extension comes without its dot and only from the file name: a dot in the folder "d.x" gives
// no extension.
TEST(Paths, SplitFileName) {
  const struct {
    const char* path;
    const char* extension;
    const char* name;
  } cases[] = {{"C:\\dir\\file.txt", "txt", "file"}, {"file", "", "file"},
               {"C:\\d.x\\file", "", "file"},        {"a.tar.gz", "gz", "a.tar"},
               {"dir/\x83\x5c.pak", "pak", "\x83\x5c"}};
  for (const auto& c : cases) {
    std::string extension = "junk", name = "junk";
    SplitFileName(c.path, extension, name);
    EXPECT_EQ(extension, c.extension) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

// Only a drive-letter path yields a root, keeping the letter's case and always ending in a
// backslash. UNC, rooted, relative and empty paths give "".
TEST(Paths, GetDriveRoot) {
  const struct {
    const char* path;
    const char* root;
  } cases[] = {{"C:\\Games\\X", "C:\\"}, {"C:", "C:\\"},          {"c:/x", "c:\\"},
               {"Games\\X", ""},         {"\\\\server\\share", ""}, {"\\x", ""},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(GetDriveRoot(c.path), c.root) << c.path;
}

}  // namespace

namespace {

using namespace Marrowstone::Setup;

// A lead byte as the very last byte is a character of its own: nothing is read past the end
// and the byte is kept.
TEST(Paths, LeadByteAtTheEndIsKept) {
  const std::string cut = "C:\\a\\\x83";
  // The lone lead byte is passed through by each helper in turn, including the slash conversions
  // and backslash collapsing, and it never becomes part of the separator before it.
  EXPECT_EQ(ToBackslashes(cut), cut);
  EXPECT_EQ(ToForwardSlashes(cut), "C:/a/\x83");
  EXPECT_EQ(CollapseBackslashes("C:\\\\\x83"), "C:\\\x83");
  EXPECT_FALSE(IsAbsolutePath("\x83"));
  EXPECT_EQ(GetParentDirectory(cut), "C:\\a");
  const PathParts parts = SplitPathParts(cut);
  EXPECT_EQ(parts.directory, "\\a\\");
  EXPECT_EQ(parts.name, "\x83");
  std::string folder, file;
  SplitPath("\x83", folder, file);
  EXPECT_EQ(folder, "");
  EXPECT_EQ(file, "\x83");
  std::string extension, name;
  SplitFileName("a.\x83", extension, name);
  // The extension is the single byte after the dot.
  EXPECT_EQ(extension, "\x83");
  EXPECT_EQ(name, "a");
  // The trailing byte does not stop the drive letter from being recognised.
  EXPECT_EQ(GetDriveRoot("C:\x83"), "C:\\");
}

}  // namespace
