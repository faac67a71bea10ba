// The current folder keeps a double-byte character whose second byte is 0x5C at its end: that
// byte is no trailing backslash, and relative paths resolve inside the folder.
#include <gtest/gtest.h>

#include <string>

#include "common/TestSupport.h"

namespace {

TEST(CurrentFolderTrailByte, KeptAtTheEnd) {
  TestSupport::TempDir temp;
  const std::string folder = temp / "\x83\x5C";  // ソ
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  char previous[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof previous, previous);
  for (const std::string& given : {folder, folder + "\\"}) {
    ASSERT_TRUE(SetCurrentDirectoryA(given.c_str())) << given;
    char current[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof current, current);
    EXPECT_EQ(std::string(current, length), folder) << given;
    char full[MAX_PATH + 1] = {};
    const DWORD fullLength = GetFullPathNameA("sub\\file.txt", sizeof full, full, nullptr);
    EXPECT_EQ(std::string(full, fullLength), folder + "\\sub\\file.txt") << given;
  }
  SetCurrentDirectoryA(previous);
}

}  // namespace
