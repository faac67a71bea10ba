// The pure Windows path rules of the native layer, on any input.
#include <gtest/gtest.h>

#include "Platform/Posix/WindowsPath.h"

namespace {

namespace WP = Platform::Posix::WindowsPath;

TEST(WindowsPath, FullPathAgainstPerDriveFolders) {
  WP::CurrentFolders folders;
  folders.current = "D:\\Work\\Sub";
  folders.drives['C' - 'A'] = "C:\\Game";
  folders.drives['D' - 'A'] = "D:\\Work\\Sub";
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"x", "D:\\Work\\Sub\\x"},
      {"C:x", "C:\\Game\\x"},     // the other drive's own current folder
      {"c:..\\y", "C:\\y"},
      {"C:", "C:\\Game\\"},
      {"E:x", "E:\\x"},           // no folder recorded: the root
      {"e:", "e:\\"},
      {"\\r", "D:\\r"},
      {"D:x", "D:\\Work\\Sub\\x"},
      {"..\\..\\..\\..", "D:\\"},
      {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\b"},
      {"C:\\a\\prn.txt", "\\\\.\\prn"},
      {"C:\\a\\lpt9", "\\\\.\\lpt9"},
      {"C:\\a\\lpt0", "C:\\a\\lpt0"},
      {"C:\\a\\console", "C:\\a\\console"},
      {"C:\\a\\con\\", "C:\\a\\con\\"},
  };
  for (const auto& c : cases) {
    std::string full;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), WP::FullPath(c.input, folders, full)) << c.input;
    EXPECT_EQ(c.expected, full) << c.input;
  }
  std::string full;
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), WP::FullPath("", folders, full));

  // A UNC current folder: "\x" goes to the share's root.
  folders.current = "\\\\srv\\share\\dir";
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), WP::FullPath("\\x", folders, full));
  EXPECT_EQ("\\\\srv\\share\\x", full);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), WP::FullPath("..\\..\\..\\y", folders, full));
  EXPECT_EQ("\\\\srv\\share\\y", full);
}

TEST(WindowsPath, DriveAbsolutePathsAreCollapsedWhetherFullAlreadyOrNot) {
  // A drive-absolute path that is full already is taken as it is: the result must be what
  // collapsing it gives, for paths that are full and for every way of being nearly so.
  const WP::CurrentFolders folders;
  for (const char* input : {"C:\\", "C:\\a", "C:\\a\\", "C:\\a\\b.txt", "C:\\a b\\c", "C:\\a \\b", "C:\\ \\b",
                            "C:\\a.\\b", "C:\\a..\\b", "C:\\...\\b", "C:\\.\\b", "C:\\..\\b", "C:\\a\\.",
                            "C:\\a\\..", "C:\\a\\b.", "C:\\a\\b ", "C:\\a\\b. .", "C:\\a\\\\b", "C:\\\\a", "C:/a",
                            "C:\\a/b", "C:\\a\\.x", "C:\\\x83\x5c\\b", "C:\\\x83\x5c.\\b", "C:\\a\\\x83",
                            "C:\\a\\b\\.\\", "C:\\a.b\\c"}) {
    std::string full;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), WP::FullPath(input, folders, full)) << input;
    EXPECT_EQ(WP::Collapse(input, 3), full) << input;
  }
}

TEST(WindowsPath, ShiftJisNeverSplitsACharacter) {
  // 0x5C and 0x7C are trail bytes here, not a separator and not a forbidden '|'.
  const std::string so = "\x83\x5c";
  const std::string pipeTrail = "\x83\x7c";
  EXPECT_EQ(std::vector<std::string>({so, pipeTrail + "x"}),
            WP::Components("C:\\" + so + "\\" + pipeTrail + "x", 3));
  EXPECT_FALSE(WP::HasInvalidNameChar(so + pipeTrail));
  EXPECT_TRUE(WP::HasInvalidNameChar("a|b"));
  EXPECT_TRUE(WP::HasInvalidNameChar(std::string("a\x01")));
  EXPECT_EQ(3u, WP::FilePartOffset("C:\\" + so));
  EXPECT_EQ("C:\\" + so, WP::Collapse("C:\\x\\..\\" + so, 3));
  EXPECT_EQ(2u, WP::CharCount(so + pipeTrail));
  EXPECT_EQ(3u, WP::CharCount("a\x83\x5c\x83"));  // a lone lead byte counts as one
  EXPECT_EQ("abc", WP::DropLoneLeadByte("abc\x83"));
  EXPECT_EQ("ab" + so, WP::DropLoneLeadByte("ab" + so));
  EXPECT_EQ("\x83\x83", WP::DropLoneLeadByte("\x83\x83"));  // lead + trail byte 0x83
  EXPECT_EQ("", WP::DropLoneLeadByte("\x83"));
}

TEST(WindowsPath, AnyByteAbove0x7FMakesATextNonAscii) {
  // The check goes by words of eight bytes: a high byte is seen wherever it stands.
  for (size_t size = 0; size <= 17; ++size) {
    EXPECT_TRUE(WP::IsAscii(std::string(size, '\x7f'))) << size;
    for (size_t at = 0; at < size; ++at) {
      std::string text(size, 'a');
      text[at] = '\x80';
      EXPECT_FALSE(WP::IsAscii(text)) << size << " " << at;
    }
  }
}

TEST(WindowsPath, LoneLeadByteIsNeverReadPast) {
  // Exactly sized, unterminated buffers: the sanitizer reports any read beyond them.
  for (const char* text : {"C:\\a\x83", "\x83", "a\\\x83", "*\x83"}) {
    const std::string_view view(text);
    std::unique_ptr<char[]> exact(new char[view.size()]);
    std::copy(view.begin(), view.end(), exact.get());
    const std::string_view bounded(exact.get(), view.size());
    WP::CharCount(bounded);
    WP::DropLoneLeadByte(bounded);
    WP::Components(bounded, 0);
    WP::FilePartOffset(bounded);
    WP::HasInvalidNameChar(bounded);
    WP::MatchWildcard(bounded, "ab");
    WP::MatchWildcard("*", bounded);
    WP::EqualIgnoringCase(bounded, "C:\\A");
    WP::Collapse(bounded, WP::RootLength(bounded));
    WP::DeviceName(bounded);
    std::string full;
    WP::FullPath(bounded, WP::CurrentFolders{"C:\\", {}}, full);
  }
}

TEST(WindowsPath, WildcardTable) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*", "", true},        {"*", "abc", true},        {"*.*", "abc", true},
      {"*.*", "a.b", true},   {"a.*", "a", true},        {"a?", "a", false},
      {"?", "\x83\x5c", true},                           // one double-byte character
      {"??", "\x83\x5c", false},
      {"\x83\x5c", "\x83\x5c", true},
      {"\x83\x5c", "\x83\x5d", false},
      {"A*C", "abc", true},   {"*b", "ab", true},        {"*b", "abc", false},
      {"*a*a", "banana", true}, {"*.t?t", "x.txt", true}, {"*.txt", "x.txtx", false},
      {"\x82\x60", "\x82\x81", false},                   // full-width A and a: not folded
      {"abc", "abc.", false}, {"abc.", "abc", true},     {"***", "x", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.matches, WP::MatchWildcard(c.pattern, c.name))
        << "pattern [" << c.pattern << "] name [" << c.name << "]";
  }
}

TEST(WindowsPath, CaseFoldingIsAsciiOnly) {
  EXPECT_TRUE(WP::EqualIgnoringCase("Game\\DATA", "game\\data"));
  EXPECT_FALSE(WP::EqualIgnoringCase("\x82\x60", "\x82\x81"));  // full-width letters
  EXPECT_FALSE(WP::EqualIgnoringCase("\x83\x5c", "\x83\x7c"));  // a trail byte is never folded
  EXPECT_FALSE(WP::EqualIgnoringCase("abc", "abcd"));
}

TEST(WindowsPath, Classification) {
  EXPECT_EQ(WP::Kind::Empty, WP::Classify(""));
  EXPECT_EQ(WP::Kind::DriveAbsolute, WP::Classify("c:/x"));
  EXPECT_EQ(WP::Kind::DriveRelative, WP::Classify("c:"));
  EXPECT_EQ(WP::Kind::Rooted, WP::Classify("/x"));
  EXPECT_EQ(WP::Kind::Relative, WP::Classify("1:x"));
  EXPECT_EQ(WP::Kind::Unc, WP::Classify("\\\\s"));
  EXPECT_EQ(WP::Kind::Device, WP::Classify("\\\\.\\x"));
  EXPECT_EQ(WP::Kind::Verbatim, WP::Classify("//?/x"));
  EXPECT_EQ(12u, WP::RootLength("\\\\srv\\share\\x\\y"));
  EXPECT_EQ(11u, WP::RootLength("\\\\srv\\share"));
}

}  // namespace
