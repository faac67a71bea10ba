// CopyFileA onto the file it copies.
#include "common/TestSupport.h"

namespace {

using TestSupport::TempDir;

// The target names the source itself (also in another letter case): the copy fails on the
// source being open, and the file keeps its contents.
TEST(FileCopy, OntoItselfFailsAndKeepsTheFile) {
  TempDir dir;
  const std::string source = dir / "data.txt";
  ASSERT_TRUE(TestSupport::WriteFileBytes(source, "keep me"));
  for (const std::string& target : {source, dir / "DATA.TXT"}) {
    SCOPED_TRACE(target);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CopyFileA(source.c_str(), target.c_str(), FALSE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    std::string bytes;
    EXPECT_TRUE(TestSupport::ReadFileBytes(source, bytes));
    EXPECT_EQ("keep me", bytes);
  }
}

}  // namespace

namespace {

// A handle that shares nothing keeps CopyFileA from reading its file as the source and from
// overwriting it as the target; the files keep their contents.
TEST(FileCopy, FileHeldWithoutSharingIsNotCopiedOrOverwritten) {
  TempDir dir;
  const std::string source = dir / "source.txt";
  const std::string target = dir / "target.txt";
  ASSERT_TRUE(TestSupport::WriteFileBytes(source, "new"));
  for (const std::string& held : {source, target}) {
    SCOPED_TRACE(held);
    ASSERT_TRUE(TestSupport::WriteFileBytes(target, "old"));
    HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CopyFileA(source.c_str(), target.c_str(), FALSE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    EXPECT_TRUE(CloseHandle(file));
    std::string bytes;
    EXPECT_TRUE(TestSupport::ReadFileBytes(target, bytes));
    EXPECT_EQ("old", bytes);
    EXPECT_TRUE(TestSupport::ReadFileBytes(source, bytes));
    EXPECT_EQ("new", bytes);
  }
  EXPECT_TRUE(CopyFileA(source.c_str(), target.c_str(), FALSE));
}

}  // namespace
