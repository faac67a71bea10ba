// Folders, deleting, moving and attributes: CreateDirectoryA, RemoveDirectoryA, DeleteFileA,
// MoveFileExA, GetFileAttributesA, SetFileAttributesA, PathFileExistsA, PathIsDirectoryA.
#include "common/TestSupport.h"

namespace {

using TestSupport::TempDir;

// Pairs a path with the last error that a failing call on it must leave. The create, remove,
// delete and attribute tables below all share it, so one loop shape checks every case.
struct ErrorCase {
  std::string path;
  DWORD error;
};

// Makes folders in three spellings, then checks that each bad create and remove fails with its own
// error. Each failing case leaves the tree as it was for the next case.
TEST(Directories, CreateAndRemove) {
  TempDir dir;
  SetLastError(0xdeadbeef);
  EXPECT_TRUE(CreateDirectoryA((dir / "d").c_str(), nullptr));
  EXPECT_TRUE(CreateDirectoryA((dir / "e\\").c_str(), nullptr));  // a trailing separator is fine
  EXPECT_TRUE(CreateDirectoryA((dir / "f.").c_str(), nullptr));   // made as "f"
  // "f." was made as "f". The lookup without the dot gives exactly FILE_ATTRIBUTE_DIRECTORY, with
  // no other bit, which shows that a plain folder now stands under the shorter name.
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesA((dir / "f").c_str()));
  // The plain file lets the tables check a file standing where a folder is made, removed or walked
  // through.
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "file", "x"));

  // The cases rely on "d" and "file" already existing, so the setup lines above must come first.
  // The empty path gives ERROR_PATH_NOT_FOUND here.
  const ErrorCase createErrors[] = {
      {dir / "d", ERROR_ALREADY_EXISTS},
      {dir / "D", ERROR_ALREADY_EXISTS},     // names are found in any case
      {dir / "file", ERROR_ALREADY_EXISTS},  // a file of that name
      {dir / "x\\y", ERROR_PATH_NOT_FOUND},
      {dir / "file\\y", ERROR_PATH_NOT_FOUND},
      {"", ERROR_PATH_NOT_FOUND},
      {dir / "a*b", ERROR_INVALID_NAME},
      {dir / "a<b", ERROR_INVALID_NAME},
      {"\\\\server\\share\\a", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : createErrors) {
    SCOPED_TRACE("create [" + c.path + "]");
    // The last error is preset before each call, so a call that fails without setting an error of
    // its own shows up in the comparison below.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateDirectoryA(c.path.c_str(), nullptr));
    EXPECT_EQ(c.error, GetLastError());
  }

  // Filling "d" with a file makes its removal fail with ERROR_DIR_NOT_EMPTY instead of succeeding.
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "d\\inner", "x"));
  // The empty path gives ERROR_INVALID_NAME for RemoveDirectoryA, while CreateDirectoryA gave
  // ERROR_PATH_NOT_FOUND. Each function keeps its own error for the same input.
  const ErrorCase removeErrors[] = {
      {dir / "d", ERROR_DIR_NOT_EMPTY},
      {dir / "nope", ERROR_FILE_NOT_FOUND},
      {dir / "nope\\x", ERROR_PATH_NOT_FOUND},
      {dir / "file", ERROR_DIRECTORY},
      {"", ERROR_INVALID_NAME},
  };
  for (const auto& c : removeErrors) {
    SCOPED_TRACE("remove [" + c.path + "]");
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(RemoveDirectoryA(c.path.c_str()));
    EXPECT_EQ(c.error, GetLastError());
  }
  // The folder was created as "e\\" and is removed through "E\\", so removal finds a folder in any
  // letter case and with a trailing separator. The lookup of "e" afterwards proves it is gone.
  EXPECT_TRUE(RemoveDirectoryA((dir / "E\\").c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "e").c_str()));
}

// A folder that is some process's current folder cannot be removed. The saved folder is restored
// before the last removal, which must then succeed.
TEST(Directories, CurrentFolderCannotBeRemoved) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "cwd").c_str(), nullptr));
  char saved[MAX_PATH] = {};
  ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryA((dir / "cwd").c_str()));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(RemoveDirectoryA((dir / "cwd").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  ASSERT_TRUE(SetCurrentDirectoryA(saved));
  EXPECT_TRUE(RemoveDirectoryA((dir / "cwd").c_str()));
}

// DeleteFileA refuses folders and read-only files with ERROR_ACCESS_DENIED. A file name with a
// trailing separator is refused with ERROR_INVALID_NAME.
TEST(Files, DeleteErrors) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "d").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "file", "x"));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "ro", "x"));
  ASSERT_TRUE(SetFileAttributesA((dir / "ro").c_str(), FILE_ATTRIBUTE_READONLY));
  const ErrorCase cases[] = {
      {dir / "d", ERROR_ACCESS_DENIED},
      {dir / "ro", ERROR_ACCESS_DENIED},
      {dir / "nope", ERROR_FILE_NOT_FOUND},
      {dir / "nope\\x", ERROR_PATH_NOT_FOUND},
      {dir / "file\\", ERROR_INVALID_NAME},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("delete [" + c.path + "]");
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeleteFileA(c.path.c_str()));
    EXPECT_EQ(c.error, GetLastError());
  }
  // Deleting through "FILE" removes "file", because names match in any letter case.
  EXPECT_TRUE(DeleteFileA((dir / "FILE").c_str()));
  EXPECT_FALSE(PathFileExistsA((dir / "file").c_str()));
  // The read-only bit must be cleared first; only then does the delete go through.
  ASSERT_TRUE(SetFileAttributesA((dir / "ro").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA((dir / "ro").c_str()));
}

// Without MOVEFILE_REPLACE_EXISTING, a move onto any existing name fails, in any letter case. With
// the flag, a file still cannot replace a folder.
TEST(Files, Moving) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "m1", "1"));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "m2", "22"));
  ASSERT_TRUE(CreateDirectoryA((dir / "d").c_str(), nullptr));
  const struct {
    std::string from, to;
    DWORD flags, error;
  } cases[] = {
      {dir / "m1", dir / "m2", 0, ERROR_ALREADY_EXISTS},
      {dir / "m1", dir / "M2", 0, ERROR_ALREADY_EXISTS},
      {dir / "nope", dir / "m3", 0, ERROR_FILE_NOT_FOUND},
      {dir / "nope\\x", dir / "m3", 0, ERROR_PATH_NOT_FOUND},
      {dir / "m1", dir / "nope\\m3", 0, ERROR_PATH_NOT_FOUND},
      {dir / "m1", dir / "d", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED},
      {"", dir / "m2", MOVEFILE_REPLACE_EXISTING, ERROR_PATH_NOT_FOUND},
      {dir / "m1", "", MOVEFILE_REPLACE_EXISTING, ERROR_PATH_NOT_FOUND},
  };
  // None of these moves may change m1 or m2, because the replace after the loop expects m1 still
  // to hold "1".
  for (const auto& c : cases) {
    SCOPED_TRACE("move [" + c.from + "] -> [" + c.to + "]");
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(MoveFileExA(c.from.c_str(), c.to.c_str(), c.flags));
    EXPECT_EQ(c.error, GetLastError());
  }
  // Replacing takes the place of the old file in one step.
  EXPECT_TRUE(MoveFileExA((dir / "m1").c_str(), (dir / "m2").c_str(), MOVEFILE_REPLACE_EXISTING));
  std::string bytes;
  // m2 held "22" before the move. Reading "1" shows that the bytes came from m1, and m1 being gone
  // shows a move rather than a copy.
  ASSERT_TRUE(TestSupport::ReadFileBytes(dir / "m2", bytes));
  EXPECT_EQ("1", bytes);
  EXPECT_FALSE(PathFileExistsA((dir / "m1").c_str()));
  // Folders move too.
  EXPECT_TRUE(MoveFileExA((dir / "d").c_str(), (dir / "d2").c_str(), 0));
  EXPECT_TRUE(PathIsDirectoryA((dir / "d2").c_str()));
}

// A new file reports only FILE_ATTRIBUTE_ARCHIVE. Each set replaces the settable bits, which come
// back with ARCHIVE added. DIRECTORY, NORMAL and 0 leave ARCHIVE alone.
TEST(Attributes, SetAndGet) {
  TempDir dir;
  const std::string file = dir / "file";
  ASSERT_TRUE(TestSupport::WriteFileBytes(file, "x"));
  ASSERT_TRUE(CreateDirectoryA((dir / "d").c_str(), nullptr));
  const DWORD archive = FILE_ATTRIBUTE_ARCHIVE;
  EXPECT_EQ(archive, GetFileAttributesA(file.c_str()));
  // "FILE." names the same file: the trailing dot is dropped and letter case is ignored.
  EXPECT_EQ(archive, GetFileAttributesA((dir / "FILE.").c_str()));
  const struct {
    DWORD set, reported;
  } fileCases[] = {
      {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN | archive},
      {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY | archive},
      {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM,
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | archive},
      {FILE_ATTRIBUTE_DIRECTORY, archive},  // not something a file can be made
      {FILE_ATTRIBUTE_NORMAL, archive},
      {0, archive},
  };
  // Each set replaces the earlier bits whole. For example, after HIDDEN, setting READONLY reports
  // READONLY|ARCHIVE with HIDDEN gone.
  for (const auto& c : fileCases) {
    SCOPED_TRACE(c.set);
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(SetFileAttributesA(file.c_str(), c.set));
    EXPECT_EQ(c.reported, GetFileAttributesA(file.c_str()));
  }
  const std::string folder = dir / "d";
  // A folder named with a trailing separator reports only the directory bit; folders get no
  // ARCHIVE.
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesA((folder + "\\").c_str()));
  EXPECT_TRUE(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY),
            GetFileAttributesA(folder.c_str()));
  // NORMAL on a folder clears HIDDEN but keeps the directory bit.
  EXPECT_TRUE(SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesA(folder.c_str()));

  // "file\\" gives ERROR_PATH_NOT_FOUND here, whereas DeleteFileA gave ERROR_INVALID_NAME for the
  // same name.
  const ErrorCase errors[] = {
      {dir / "nope", ERROR_FILE_NOT_FOUND},
      {dir / "nope\\x", ERROR_PATH_NOT_FOUND},
      {dir / "file\\", ERROR_PATH_NOT_FOUND},
      {dir / "file\\x", ERROR_PATH_NOT_FOUND},
      {dir / "a*", ERROR_INVALID_NAME},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : errors) {
    SCOPED_TRACE("attributes [" + c.path + "]");
    SetLastError(0xdeadbeef);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(c.path.c_str()));
    EXPECT_EQ(c.error, GetLastError());
  }
  // A lone lead byte at the end is dropped: this names "file".
  EXPECT_EQ(archive, GetFileAttributesA((dir / "file\x83").c_str()));
  // Setting attributes on a missing name reports the same error as reading them.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SetFileAttributesA((dir / "nope").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

// The shell helpers answer only true or false. A null path, an empty path or a missing name all
// give false.
TEST(Attributes, ShellPathTests) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "file", "x"));
  EXPECT_TRUE(PathFileExistsA((dir / "file").c_str()));
  EXPECT_TRUE(PathFileExistsA(dir.Path().c_str()));
  EXPECT_FALSE(PathFileExistsA((dir / "nope").c_str()));
  EXPECT_FALSE(PathFileExistsA(nullptr));
  EXPECT_FALSE(PathFileExistsA(""));
  EXPECT_FALSE(PathIsDirectoryA((dir / "file").c_str()));
  EXPECT_TRUE(PathIsDirectoryA(dir.Path().c_str()));
  EXPECT_TRUE(PathIsDirectoryA((dir.Path() + "\\").c_str()));
  EXPECT_FALSE(PathIsDirectoryA((dir / "nope").c_str()));
  EXPECT_FALSE(PathIsDirectoryA(nullptr));
  // The first three characters of the temporary folder's path, e.g. "C:\\", name its drive root.
  EXPECT_TRUE(PathIsDirectoryA(dir.Path().substr(0, 3).c_str()));  // a drive root
}

// Shift-JIS names whose trail byte equals the backslash must stay one component for creating,
// opening and searching.
TEST(Names, ShiftJisWithBackslashTrailByte) {
  TempDir dir;
  // "\x83\x5c" is one character; as a folder name its trail byte must not split the path.
  const std::string folder = dir / "\x83\x5c";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(folder + "\\\x83\x5c.txt", "so"));
  std::string bytes;
  ASSERT_TRUE(TestSupport::ReadFileBytes(folder + "\\\x83\x5c.txt", bytes));
  EXPECT_EQ("so", bytes);
  WIN32_FIND_DATAA data;
  // Both the search pattern and the returned cFileName keep the two-byte character intact.
  HANDLE search = FindFirstFileA((folder + "\\*.txt").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  EXPECT_STREQ("\x83\x5c.txt", data.cFileName);
  FindClose(search);
  // Stray lead byte at the very end of a name: dropped, never read past.
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "lone\x83", "l"));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "lone").c_str()));
}

}  // namespace
