// Text helpers: lead bytes, numbers, formatting, letter case, slashes and backslash collapsing.
#include <cstdint>
#include <string>

#include "common/TestSupport.h"
#include "System/SystemQueries.h"

namespace {

using namespace Marrowstone::Setup;

TEST(Text, LeadBytesAreTheTwoShiftJisRanges) {
  const struct {
    unsigned char byte;
    bool lead;
  } cases[] = {{0x00, false}, {'A', false}, {0x5C, false}, {0x80, false}, {0x81, true},
               {0x9F, true},  {0xA0, false}, {0xDF, false}, {0xE0, true}, {0xFC, true},
               {0xFD, false}, {0xFF, false}};
  for (const auto& c : cases) EXPECT_EQ(IsLeadByte(c.byte), c.lead) << int(c.byte);
}

TEST(Text, IntToStringWritesTheLow32BitsSigned) {
  const struct {
    std::int64_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {-1, "-1"},
               {2147483647, "2147483647"},
               {-2147483647 - 1, "-2147483648"},
               {0x100000005ll, "5"},
               {0xFFFFFFFFll, "-1"},
               {INT64_MIN, "0"}};
  for (const auto& c : cases) EXPECT_EQ(IntToString(c.value), c.text) << c.value;
}

TEST(Text, FormatTextRemovesOneFinalLineFeed) {
  EXPECT_EQ(FormatText("%s\n", "a"), "a");
  EXPECT_EQ(FormatText("%d MB", 5), "5 MB");
  EXPECT_EQ(FormatText("a\n\n"), "a\n");
  EXPECT_EQ(FormatText("\n"), "");
  EXPECT_EQ(FormatText(""), "");
  EXPECT_EQ(FormatText("%s", "\x83\x5c"), "\x83\x5c");
  EXPECT_EQ(FormatText("%s", std::string(2000, 'x').c_str()), std::string(1023, 'x'));
}

TEST(Text, LetterCaseChangesOnlySingleByteLetters) {
  // Trail bytes 0x41 ('A') and 0x61 ('a') belong to their double-byte characters.
  EXPECT_EQ(ToLowerAscii("ABC\x83\x41Z09"), "abc\x83\x41z09");
  EXPECT_EQ(ToUpperAscii("abc\x83\x61z@["), "ABC\x83\x61Z@[");
  EXPECT_EQ(ToLowerAscii("\xB1\xC0"), "\xB1\xC0");  // half-width katakana stay
  EXPECT_EQ(ToUpperAscii("ab\x83"), "AB\x83");      // a lead byte at the very end
  EXPECT_EQ(ToLowerAscii(""), "");
}

TEST(Text, SlashesAreSwappedOutsideDoubleByteCharacters) {
  EXPECT_EQ(ToBackslashes("C:/a/b"), "C:\\a\\b");
  EXPECT_EQ(ToForwardSlashes("C:\\a\\b"), "C:/a/b");
  EXPECT_EQ(ToForwardSlashes("a\\\x83\x5c\\b"), "a/\x83\x5c/b");
  EXPECT_EQ(ToForwardSlashes("\x95\x5c\x83"), "\x95\x5c\x83");
  EXPECT_EQ(ToBackslashes("\x83\x5c/x/"), "\x83\x5c\\x\\");
}

TEST(Text, CollapseBackslashes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"a\\\\b", "a\\b"},
      {"C:\\\\x\\\\y", "C:\\x\\y"},
      {"a\\\\\\b", "a\\\\b"},        // three become two
      {"a\\\\\\\\b", "a\\\\b"},      // four become two
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\\\x", "\\\\x"},          // the first two positions are never touched
      {"\\\\", "\\\\"},
      // A trail byte 0x5C is no backslash, before or after a real one.
      {"ab\x83\x5c\\c", "ab\x83\x5c\\c"},
      {"C:\\\x83\x5c\\\\x", "C:\\\x83\x5c\\x"},
      {"C:\\\\\x83\x5c\\x", "C:\\\x83\x5c\\x"},
      // The character after a removed backslash ends the run: the next separator stays.
      {"C:\\\\a\\b", "C:\\a\\b"},
      {"\\\\\x83", "\\\\\x83"},
  };
  for (const auto& c : cases) EXPECT_EQ(CollapseBackslashes(c.in), c.out) << c.in;
}

}  // namespace
