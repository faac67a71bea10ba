// CopyFileA onto the file it copies.
#include "common/TestSupport.h"

namespace {

using TestSupport::TempDir;

// The target names the source itself (also in another letter case): the copy fails on the
// source being open, and the file keeps its contents.
TEST(CopyFile, OntoItselfFailsAndKeepsTheFile) {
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
