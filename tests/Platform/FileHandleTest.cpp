// File handles: CreateFileA dispositions and their errors, reading, writing, file pointer, size.
#include "common/TestSupport.h"

namespace {

using TestSupport::TempDir;

HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition,
            DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

TEST(CreateFile, WriteThenReadBack) {
  TempDir dir;
  const std::string path = dir / "data.bin";
  ASSERT_TRUE(TestSupport::WriteFileBytes(path, std::string("hello\0world", 11)));
  std::string bytes;
  ASSERT_TRUE(TestSupport::ReadFileBytes(path, bytes));
  EXPECT_EQ(std::string("hello\0world", 11), bytes);
  EXPECT_TRUE(TestSupport::RemoveTree(path));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
}

}  // namespace
