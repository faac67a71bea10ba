// GetFullPathNameA, GetCurrentDirectoryA, SetCurrentDirectoryA and GetTempPathA: Windows path
// rules through the API, against a known current folder.
#include "common/TestSupport.h"

namespace {

using TestSupport::TempDir;

// Runs each test in a fresh current folder and restores the previous one afterwards.
class CurrentFolder : public testing::Test {
 protected:
  void SetUp() override {
    char buffer[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, buffer), 0u);
    m_Saved = buffer;
    ASSERT_TRUE(SetCurrentDirectoryA(m_Dir.Path().c_str()));
    m_Current = Current();
    m_Drive = m_Current.substr(0, 2);
  }
  void TearDown() override { SetCurrentDirectoryA(m_Saved.c_str()); }

  static std::string Current() {
    char buffer[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, buffer);
    return std::string(buffer, length);
  }
  std::string Parent() const { return m_Current.substr(0, m_Current.rfind('\\')); }

  TempDir m_Dir;
  std::string m_Saved;
  std::string m_Current;  // e.g. "C:\users\me\Temp\mstest-1-0"
  std::string m_Drive;    // e.g. "C:"
};

struct FullCase {
  std::string input;
  std::string expected;  // empty: the call fails
  const char* filePart;  // nullptr: no file part
};

std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

TEST_F(CurrentFolder, FullPathTable) {
  const std::string& cur = m_Current;
  const std::string& d = m_Drive;
  const char so[] = "\x83\x5c";  // a katakana whose trail byte is a backslash
  const std::string curName = cur.substr(cur.rfind('\\') + 1);
  const std::string parent = Parent();
  const std::string parentName = parent.substr(parent.rfind('\\') + 1);
  const std::vector<FullCase> cases = {
      {".", cur, curName.c_str()},
      {"..", parent, parentName.c_str()},
      {"a", cur + "\\a", "a"},
      {"a\\", cur + "\\a\\", nullptr},
      {"a\\.", cur + "\\a", "a"},
      {"a\\.\\", cur + "\\a\\", nullptr},
      {"a\\..", cur, curName.c_str()},
      {"a\\..\\", cur + "\\", nullptr},
      {"a/b", cur + "\\a\\b", "b"},
      // Trailing dots and blanks of the last component go; a directory loses one dot.
      {"a.", cur + "\\a", "a"},
      {"a..", cur + "\\a", "a"},
      {"a. .", cur + "\\a", "a"},
      {"a  ", cur + "\\a", "a"},
      {"  a", cur + "\\  a", "  a"},
      {"a.\\b", cur + "\\a\\b", "b"},
      {"a..\\b", cur + "\\a.\\b", "b"},
      {"a \\b", cur + "\\a \\b", "b"},
      {"...", cur + "\\", nullptr},
      {"a\\...\\b", cur + "\\a\\..\\b", "b"},
      // Rooted and drive-relative forms.
      {"\\", d + "\\", nullptr},
      {"\\x", d + "\\x", "x"},
      {d, cur + "\\", nullptr},
      {d + "x", cur + "\\x", "x"},
      {"Q:", "Q:\\", nullptr},
      {"Q:x", "Q:\\x", "x"},
      {"q:x", "q:\\x", "x"},
      {d + "/a//b///c", d + "\\a\\b\\c", "c"},
      // ".." never climbs past the root.
      {d + "\\..\\..", d + "\\", nullptr},
      {d + "\\.", d + "\\", nullptr},
      {d + "\\a\\..\\..\\b", d + "\\b", "b"},
      {d + "\\ ", d + "\\", nullptr},
      {d + "\\a\\ .", d + "\\a\\", nullptr},
      // UNC paths keep server and share as their root.
      {"\\\\server\\share", "\\\\server\\share", "share"},
      {"\\\\server\\share\\", "\\\\server\\share\\", nullptr},
      {"\\\\server\\share\\a\\..\\..\\b", "\\\\server\\share\\b", "b"},
      {"//server/share/x", "\\\\server\\share\\x", "x"},
      {"\\\\server", "\\\\server", nullptr},
      {"\\\\.\\C:\\a\\..", "\\\\.\\C:", "C:"},
      // Wildcards are no business of full paths.
      {d + "\\a*b", d + "\\a*b", "a*b"},
      // Shift-JIS: a trail byte 0x5C is not a separator; a lone lead byte at the end is dropped.
      {std::string("a\\") + so, cur + "\\a\\" + so, so},
      {std::string(so) + "\\b", cur + "\\" + so + "\\b", "b"},
      {"a\\\x83", cur + "\\a\\", nullptr},
      {"\x83", "", nullptr},
      {"", "", nullptr},
      // DOS device names.
      {"con", "\\\\.\\con", nullptr},
      {"nul.txt", "\\\\.\\nul", nullptr},
      {d + "\\dir\\com1", "\\\\.\\com1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("input [" + Escaped(c.input) + "]");
    char buffer[MAX_PATH + 20];
    char* part = reinterpret_cast<char*>(1);
    SetLastError(0xdeadbeef);
    const DWORD length = GetFullPathNameA(c.input.c_str(), sizeof buffer, buffer, &part);
    if (c.expected.empty()) {
      EXPECT_EQ(0u, length);
      EXPECT_EQ(0xdeadbeefu, GetLastError());
      continue;
    }
    ASSERT_EQ(c.expected.size(), length);
    EXPECT_EQ(Escaped(c.expected), Escaped(std::string(buffer, length)));
    if (c.filePart) {
      ASSERT_NE(nullptr, part);
      EXPECT_EQ(Escaped(c.filePart), Escaped(part));
    } else {
      EXPECT_EQ(nullptr, part);
    }
  }
}

TEST_F(CurrentFolder, FullPathLengthLimits) {
  char buffer[400];
  const auto full = [&](const std::string& input) {
    SetLastError(0xdeadbeef);
    return GetFullPathNameA(input.c_str(), sizeof buffer, buffer, nullptr);
  };
  const std::string root = m_Drive + "\\";
  // A result of up to MAX_PATH - 1 characters fits; one more is refused.
  EXPECT_EQ(259u, full(root + std::string(256, 'y')));
  EXPECT_EQ(0u, full(root + std::string(257, 'y')));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
  // The input is limited as well, even when ".." would shorten the result.
  EXPECT_EQ(0u, full(root + std::string(258, 'y') + "\\.."));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
  // Relative input counts with the current folder.
  EXPECT_EQ(0u, full(std::string(255, 'x')));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
  // Limits count characters: a double-byte character is one, its length in bytes is returned.
  std::string wide = root;
  for (int i = 0; i < 129; ++i) wide += "\x83\x5c";
  EXPECT_EQ(wide.size(), full(wide));
}

TEST_F(CurrentFolder, FullPathBufferTooSmall) {
  const std::string path = m_Drive + "\\abcdefgh";  // 11 characters
  char buffer[16];
  char* part = reinterpret_cast<char*>(1);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(12u, GetFullPathNameA(path.c_str(), 8, buffer, &part));
  EXPECT_EQ(reinterpret_cast<char*>(1), part);
  EXPECT_EQ(11u, GetFullPathNameA(path.c_str(), 12, buffer, &part));
  EXPECT_EQ(buffer + 3, part);
  EXPECT_EQ(0u, GetFullPathNameA(nullptr, sizeof buffer, buffer, &part));
}

TEST_F(CurrentFolder, CurrentDirectoryBufferAndChanges) {
  char small[4];
  EXPECT_EQ(m_Current.size() + 1, GetCurrentDirectoryA(sizeof small, small));

  ASSERT_TRUE(CreateDirectoryA((m_Dir / "Sub").c_str(), nullptr));
  // The folder is found in any case and kept as written.
  ASSERT_TRUE(SetCurrentDirectoryA((m_Dir / "SUB\\").c_str()));
  EXPECT_EQ(m_Current + "\\SUB", Current());
  // A bare "X:" names the drive's current folder; ".." climbs.
  ASSERT_TRUE(SetCurrentDirectoryA(m_Drive.c_str()));
  EXPECT_EQ(m_Current + "\\SUB", Current());
  ASSERT_TRUE(SetCurrentDirectoryA(".."));
  EXPECT_EQ(m_Current, Current());
  // Relative paths follow the new current folder.
  ASSERT_TRUE(TestSupport::WriteFileBytes("rel.txt", "x"));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((m_Dir / "rel.txt").c_str()));
  EXPECT_TRUE(DeleteFileA("rel.txt"));
}

TEST_F(CurrentFolder, SetCurrentDirectoryErrors) {
  ASSERT_TRUE(TestSupport::WriteFileBytes(m_Dir / "file", "x"));
  const struct {
    std::string path;
    DWORD error;
  } cases[] = {
      {m_Dir / "nope", ERROR_FILE_NOT_FOUND},
      {m_Dir / "nope\\deeper", ERROR_PATH_NOT_FOUND},
      {m_Dir / "file", ERROR_DIRECTORY},
      {"", ERROR_INVALID_NAME},
      {"Q:\\", ERROR_PATH_NOT_FOUND},
      {"\\\\server\\share", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(SetCurrentDirectoryA(c.path.c_str()));
    EXPECT_EQ(c.error, GetLastError());
    EXPECT_EQ(m_Current, Current());
  }
}

TEST(TempPath, IsAnExistingFolderWithTrailingBackslash) {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof buffer, buffer);
  ASSERT_GT(length, 3u);
  ASSERT_LT(length, sizeof buffer);
  EXPECT_EQ('\\', buffer[length - 1]);
  const DWORD attributes = GetFileAttributesA(buffer);
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  char small[3];
  EXPECT_EQ(length + 1, GetTempPathA(sizeof small, small));
}

}  // namespace
