// FindFirstFileA / FindNextFileA / FindClose: wildcard rules through real files, search errors,
// and what a search reports.
#include <algorithm>

#include "common/TestSupport.h"

namespace {

using TestSupport::TempDir;

// Used by itself and doubled in the fixture's file name and patterns, so matching has to treat its
// two bytes as one character.
const char kSo[] = "\x83\x5c";  // a katakana whose trail byte is a backslash

// Names found by a pattern, sorted (the order of a search is not defined), or the error.
struct Found {
  // Every cFileName the search produced; stays empty when FindFirstFileA fails.
  std::vector<std::string> names;
  // Zero when FindFirstFileA succeeded, otherwise the error it set.
  DWORD error = 0;
};

Found Search(const std::string& pattern) {
  Found found;
  WIN32_FIND_DATAA data;
  // The marker shows whether FindFirstFileA set the error itself: a failure that left it untouched
  // records 0xdeadbeef and fails the expected code.
  SetLastError(0xdeadbeef);
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    found.error = GetLastError();
    return found;
  }
  // FindFirstFileA already filled data with the first entry, so it is stored before FindNextFileA
  // is asked for more.
  do {
    found.names.push_back(data.cFileName);
  } while (FindNextFileA(search, &data));
  // Only ERROR_NO_MORE_FILES shows the listing ran to its end rather than stopping on an error.
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
  SetLastError(0xdeadbeef);
  // Asking again after the end must keep failing with the same code.
  EXPECT_FALSE(FindNextFileA(search, &data));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
  EXPECT_TRUE(FindClose(search));
  // std::string compares bytes as unsigned, so "." and ".." sort first, upper-case "ABD.TXT"
  // before lower-case names, and the kSo name (lead byte 0x83) last; the table strings follow this
  // order.
  std::sort(found.names.begin(), found.names.end());
  return found;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  // Puts "|" between names, e.g. {"a", "abc"} gives "a|abc"; the first name gets no separator.
  for (const auto& name : names) out += (out.empty() ? "" : "|") + name;
  return out;
}

// Each test gets a fresh folder of ten files and the folder "sub", with names that differ in case,
// dots, blanks and kSo bytes.
class Wildcards : public testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& name : std::vector<std::string>{"abc", "abc.txt", "ABD.TXT", "a", "b.c.d", "noext", "x.y", "x.yy",
                                   "a b", std::string(kSo) + kSo + ".txt"}) {
      // Each file holds its own name as content; the streamed name tells which write failed.
      ASSERT_TRUE(TestSupport::WriteFileBytes(m_Dir / name, name)) << name;
    }
    ASSERT_TRUE(CreateDirectoryA((m_Dir / "sub").c_str(), nullptr));
  }
  TempDir m_Dir;
};

// The listing of every pattern matching everything includes "." and "..", which a search in a
// non-root folder reports.
TEST_F(Wildcards, PatternTable) {
  const std::string all = std::string(".|..|ABD.TXT|a|a b|abc|abc.txt|b.c.d|noext|sub|x.y|x.yy|") +
                          kSo + kSo + ".txt";
  const struct {
    std::string pattern;
    std::string names;  // sorted, '|'-separated; empty: ERROR_FILE_NOT_FOUND
  } cases[] = {
      {"*", all},
      {"*.*", all},  // names without a dot too
      {"*.", all},   // a trailing dot is dropped from the pattern
      {"**", all},
      {"*.*.*", all},
      {"*.txt", std::string("ABD.TXT|abc.txt|") + kSo + kSo + ".txt"},
      {"*.TXT", std::string("ABD.TXT|abc.txt|") + kSo + kSo + ".txt"},
      {"a*", "ABD.TXT|a|a b|abc|abc.txt"},
      {"?", ".|a"},
      {"??", ".."},
      {"???", "a b|abc|sub|x.y"},
      {"a?", ""},  // '?' is exactly one character
      {"a??", "a b|abc"},
      {"ABC", "abc"},
      {"abc.", "abc"},
      {"abc.*", "abc|abc.txt"},  // ".*" also matches no extension
      {"x.?", "x.y"},
      {"x.y?", "x.yy"},
      {"*.y*", "x.y|x.yy"},
      {"*c", "abc"},
      {"b.*.d", "b.c.d"},
      {"*b*", "ABD.TXT|a b|abc|abc.txt|b.c.d|sub"},
      {std::string(kSo) + "*", std::string(kSo) + kSo + ".txt"},  // the trail byte is no separator
      {std::string("*") + kSo + ".txt", std::string(kSo) + kSo + ".txt"},
      {"a b", "a b"},
      {"sub", "sub"},
      {"sub\\*", ".|.."},
      {"nope*", ""},
      {"sub\\.", "sub"},  // the folder itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("pattern [" + c.pattern + "]");
    const Found found = Search(m_Dir / c.pattern);
    if (c.names.empty()) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), found.error);
    } else {
      EXPECT_EQ(0u, found.error);
      EXPECT_EQ(c.names, Joined(found.names));
    }
  }
}

TEST_F(Wildcards, SearchErrors) {
  const struct {
    std::string pattern;
    DWORD error;
  } cases[] = {
      {m_Dir / "nope\\*", ERROR_PATH_NOT_FOUND},
      {m_Dir / "abc\\*", ERROR_INVALID_NAME},   // a file is no folder
      {m_Dir / "s*\\*", ERROR_INVALID_NAME},    // wildcards only in the last component
      {m_Dir.Path() + "\\", ERROR_FILE_NOT_FOUND},  // nothing to search for
      {m_Dir / "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..", ERROR_FILE_NOT_FOUND},  // a root
      {"", ERROR_PATH_NOT_FOUND},
      {"Q:\\*", ERROR_PATH_NOT_FOUND},
      {"\\\\server\\share\\*", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("pattern [" + c.pattern + "]");
    EXPECT_EQ(c.error, Search(c.pattern).error);
  }
}

TEST_F(Wildcards, ReportsSizesAndAttributes) {
  ASSERT_TRUE(TestSupport::WriteFileBytes(m_Dir / "sized", std::string(70000, 'z')));
  ASSERT_TRUE(SetFileAttributesA((m_Dir / "sized").c_str(), FILE_ATTRIBUTE_HIDDEN));
  WIN32_FIND_DATAA data;
  // The upper-case pattern still finds the file, which shows that matching ignores case.
  HANDLE search = FindFirstFileA((m_Dir / "SIZED").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  EXPECT_STREQ("sized", data.cFileName);  // the name as stored
  // 70000 bytes fit in the low DWORD, so the high half must be zero.
  EXPECT_EQ(70000u, data.nFileSizeLow);
  EXPECT_EQ(0u, data.nFileSizeHigh);
  // A freshly written file is expected to carry the archive attribute alongside hidden.
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), data.dwFileAttributes);
  EXPECT_TRUE(FindClose(search));

  search = FindFirstFileA((m_Dir / "su?").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  EXPECT_STREQ("sub", data.cFileName);
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), data.dwFileAttributes);
  // A nonzero high half shows that a real write time was reported.
  EXPECT_NE(0u, data.ftLastWriteTime.dwHighDateTime);
  EXPECT_TRUE(FindClose(search));
  ASSERT_TRUE(SetFileAttributesA((m_Dir / "sized").c_str(), FILE_ATTRIBUTE_NORMAL));
}

TEST(FindFile, DriveRootHasNoDotEntries) {
  char temp[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathA(sizeof temp, temp), 2u);
  // The first two characters of the temp path name its drive, e.g. "C:", so this lists that
  // drive's root; the check above makes sure two characters exist.
  const Found found = Search(std::string(temp, 2) + "\\*");
  ASSERT_EQ(0u, found.error);
  EXPECT_EQ(found.names.end(), std::find(found.names.begin(), found.names.end(), "."));
  EXPECT_EQ(found.names.end(), std::find(found.names.begin(), found.names.end(), ".."));
}

// Each close function must refuse the other kind of handle with ERROR_INVALID_HANDLE, and the
// handle must still close with its own function afterwards.
TEST(FindFile, SearchHandlesAreNotKernelHandles) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "f", "x"));
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((dir / "*").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CloseHandle(search));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_TRUE(FindClose(search));

  HANDLE file = CreateFileA((dir / "f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(FindClose(file));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_TRUE(CloseHandle(file));

  for (HANDLE bad : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(FindClose(bad));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  }
  SetLastError(0xdeadbeef);
  // A null pattern fails with ERROR_PATH_NOT_FOUND instead of searching.
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA(nullptr, &data));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

}  // namespace
