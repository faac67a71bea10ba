// wvsprintfA / wsprintfA: the Windows formatting rules, quirks included, and the 1024-byte limit.
#include <cstring>
#include <string>

#include "common/TestSupport.h"

namespace {

// Output and result of one call, with the buffer pre-filled so that a missing NUL shows.
struct Formatted {
  std::string text;
  int result;
};

template <class... Args>
Formatted Format(const char* format, Args... args) {
  static char buffer[2048];
  std::memset(buffer, '@', sizeof buffer);
  buffer[sizeof buffer - 1] = '\0';
  const int result = wsprintfA(buffer, format, args...);
  return Formatted{buffer, result};
}

struct IntCase {
  const char* format;
  int value;
  const char* expected;
};

TEST(Wsprintf, IntegerConversions) {
  const IntCase cases[] = {
      {"%d", 42, "42"},
      {"%d", -42, "-42"},
      {"%i", -7, "-7"},
      {"%d", static_cast<int>(0x80000000u), "-2147483648"},
      {"%u", -1, "4294967295"},
      {"%x", 255, "ff"},
      {"%X", 0xabc, "ABC"},
      {"%x", -1, "ffffffff"},
      {"%x", 0, "0"},
      {"%5d|", -42, "  -42|"},
      {"%-5d|", -42, "-42  |"},
      {"%05d|", -42, "-0042|"},
      // The precision counts the minus sign.
      {"%.5d|", -42, "-0042|"},
      {"%8.5d|", -42, "   -0042|"},
      {"%5.3d|", -5, "  -05|"},
      {"%-5.3d|", -5, "-05  |"},
      {"%05.3d|", -5, "-0005|"},
      {"%.3d|", 5, "005|"},
      {"%.0d|", 0, "0|"},
      {"%.d|", 5, "5|"},
      // The zero flag wins over the precision; '-' cancels it.
      {"%08.3d|", 5, "00000005|"},
      {"%-08d|", 42, "42      |"},
      {"%-8.3x|", 255, "0ff     |"},
      // The prefix comes on top of the width and before the zeros.
      {"%#x", 255, "0xff"},
      {"%#X", 255, "0XFF"},
      {"%#x", 0, "0x0"},
      {"%#.0x|", 0, "0x0|"},
      {"%#8x|", 255, "      0xff|"},
      {"%#08x|", 255, "0x000000ff|"},
      {"%#.4x|", 255, "0x00ff|"},
      {"%-#8x|", 255, "0xff      |"},
      // l and h change nothing; one size letter only.
      {"%ld", 123456789, "123456789"},
      {"%hd", 70000, "70000"},
      {"%hu", 70000, "70000"},
      {"%hx", 0x12345, "12345"},
      {"%I32d|", 5, "5|"},
      {"%lld", 5, "ld"},
      {"%hld|", 5, "ld|"},
      {"%hhd|", 5, "hd|"},
      // Flags are read in the order '-', '#', '0' only; a misplaced one is an unknown letter.
      {"%0-8d|", 5, "-8d|"},
      {"%#-8x|", 255, "-8x|"},
      {"%-0#8x|", 255, "#8x|"},
      {"%--5d|", 5, "-5d|"},
      // Width and precision wrap at 2^32.
      {"%4294967297d|", 5, "5|"},
      // Unknown conversions: the letter and what follows are copied, after any padding.
      {"%y|%d", 5, "y|5"},
      {"%+d", 5, "+d"},
      {"% d", 5, " d"},
      {"%*d", 5, "*d"},
      {"%o", 8, "o"},
      {"%f|", 1, "f|"},
      {"%5.3y|", 5, "  y|"},
      {"%-5y|", 5, "y|"},
      {"%5%|", 5, "     |"},
  };
  for (const auto& c : cases) {
    const Formatted out = Format(c.format, c.value);
    EXPECT_EQ(out.text, c.expected) << "format " << c.format;
    EXPECT_EQ(out.result, static_cast<int>(std::strlen(c.expected))) << "format " << c.format;
  }
}

struct StringCase {
  const char* format;
  const char* value;
  const char* expected;
};

TEST(Wsprintf, StringConversions) {
  const StringCase cases[] = {
      {"%s", "abc", "abc"},
      {"%5s|", "abc", "  abc|"},
      {"%-5s|", "abc", "abc  |"},
      {"%.2s|", "abc", "ab|"},
      {"%5.2s|", "abc", "   ab|"},
      {"%-5.2s|", "abc", "ab   |"},
      // A precision of 0 means the whole string; zeros never pad strings.
      {"%.0s|", "abc", "abc|"},
      {"%5.s|", "abc", "  abc|"},
      {"%05s|", "abc", "  abc|"},
      {"%010s|", "ab", "        ab|"},
      {"%10.1s|", "ab", "         a|"},
      {"%hs|", "narrow", "narrow|"},
      {"%#s|", "s", "s|"},
      {"%s", nullptr, "(null)"},
      {"%.3s", nullptr, "(nu"},
      {"%10s|", nullptr, "    (null)|"},
      {"%hs|", nullptr, "(null)|"},
      // Double-byte text passes through untouched.
      {"[%s]", "\x83\x5c\x95\x5c", "[\x83\x5c\x95\x5c]"},
  };
  for (const auto& c : cases) {
    const Formatted out = Format(c.format, c.value);
    EXPECT_EQ(out.text, c.expected) << "format " << c.format;
    EXPECT_EQ(out.result, static_cast<int>(std::strlen(c.expected))) << "format " << c.format;
  }
}

TEST(Wsprintf, CharactersAndPlainText) {
  EXPECT_EQ(Format("%c", 'A').text, "A");
  EXPECT_EQ(Format("%3c|", 'A').text, "  A|");
  EXPECT_EQ(Format("%-3c|", 'A').text, "A  |");
  EXPECT_EQ(Format("%05c|", 'A').text, "    A|");
  EXPECT_EQ(Format("%5.3c|", 'A').text, "    A|");
  EXPECT_EQ(Format("%.0c|", 'A').text, "A|");
  EXPECT_EQ(Format("%hc", 'B').text, "B");
  EXPECT_EQ(Format("%c%c|", 0x83, 0x5c).text, "\x83\x5c|");
  EXPECT_EQ(Format("%d %s", 5, "x").text, "5 x");
  EXPECT_EQ(Format("%I64d", 5ll).text, "5");
  EXPECT_EQ(Format("%I64u", 0x100000000ull).text, "4294967296");
  // A NUL character is written and counted.
  const Formatted nul = Format("a%cb", 0);
  EXPECT_EQ(nul.result, 3);
  EXPECT_EQ(nul.text, "a");

  // Formats without arguments: "%%", a lone or trailing '%', dangling flags and widths.
  const struct {
    const char* format;
    const char* expected;
  } plain[] = {{"%%", "%"}, {"100%", "100"}, {"%", ""}, {"abc%", "abc"}, {"%-", ""}, {"%5", "     "}};
  for (const auto& c : plain) {
    const Formatted out = Format(c.format);
    EXPECT_EQ(out.text, c.expected) << "format " << c.format;
    EXPECT_EQ(out.result, static_cast<int>(std::strlen(c.expected))) << "format " << c.format;
  }
}

TEST(Wsprintf, WideArgumentsBecomeCodePage932) {
  EXPECT_EQ(Format("%lc|", 'C').text, "C|");
  EXPECT_EQ(Format("%wc|", 'W').text, "W|");
  EXPECT_EQ(Format("%C|", 'W').text, "W|");
  // HIRAGANA LETTER A is 0x82 0xA0; the argument is cut to 16 bits.
  EXPECT_EQ(Format("%lc|", 0x3042).text, "\x82\xa0|");
  EXPECT_EQ(Format("%lc|", 0x10041).text, "A|");
  const WCHAR wide[] = {'w', 'i', 'd', 'e', 0};
  EXPECT_EQ(Format("%ls|", wide).text, "wide|");
  EXPECT_EQ(Format("%S|", wide).text, "wide|");
  EXPECT_EQ(Format("%ws|", wide).text, "wide|");
  EXPECT_EQ(Format("%ls|", static_cast<const WCHAR*>(nullptr)).text, "(null)|");
}

// Output at the limit: 1023 characters and the NUL; 1024 is returned once 1023 are reached.
std::string Filler(size_t count) { return std::string(count, 'a'); }

TEST(Wsprintf, CutsAt1024BytesWithTheNul) {
  const Formatted longArgument = Format("%s", Filler(1999).c_str());
  EXPECT_EQ(longArgument.text, Filler(1023));
  EXPECT_EQ(longArgument.result, 1024);
  EXPECT_EQ(Format("%s", Filler(1023).c_str()).result, 1024);
  EXPECT_EQ(Format("%s", Filler(1022).c_str()).result, 1022);
  EXPECT_EQ(Format(Filler(1024).c_str()).text, Filler(1023));
  EXPECT_EQ(Format(Filler(1023).c_str()).result, 1024);
  EXPECT_EQ(Format(Filler(1022).c_str()).result, 1022);
  // The precision is not limited by itself, only by the room left.
  const Formatted wide = Format("%.1000d|", 1);
  EXPECT_EQ(wide.result, 1001);
  EXPECT_EQ(wide.text, std::string(999, '0') + "1|");
  const Formatted huge = Format("%99999999999d|", 5);
  EXPECT_EQ(huge.result, 1024);
  EXPECT_EQ(huge.text, std::string(1022, ' ') + "5");
}

template <class Value>
struct LimitCase {
  size_t filler;       // characters written before the conversion
  const char* format;  // applied after the filler
  Value value;
  const char* tail;    // what follows the filler
};

template <class Value>
void CheckLimitCase(const LimitCase<Value>& c) {
  const std::string format = "%s" + std::string(c.format);
  const Formatted out = Format(format.c_str(), Filler(c.filler).c_str(), c.value);
  EXPECT_EQ(out.text, Filler(c.filler) + c.tail) << c.filler << " + " << c.format;
  const int length = static_cast<int>(c.filler + std::strlen(c.tail));
  EXPECT_EQ(out.result, length >= 1023 ? 1024 : length) << c.filler << " + " << c.format;
}

TEST(Wsprintf, ConversionsMeetingTheLimitShrink) {
  // Width and precision shrink to the room left and the text is cut there.
  const LimitCase<int> numbers[] = {
      {1020, "%-10d", 5, "5  "},   {1021, "%-10d", 5, "5 "},   {1020, "%.10d", 5, "005"},
      {1020, "%d", -12345, "-12"}, {1022, "%d", -12345, "-"},  {1020, "%05d", -12345, "-12"},
      {1022, "%c", 'z', "z"},      {1023, "%c", 'z', ""},      {1023, "%d", 7, ""},
      {1022, "%5y", 0, " "},       {1020, "%5y", 0, "   "},   {1019, "%#x", 0xab, "0xab"},
      {1018, "%#x", 0xab, "0xab"}, {1022, "%%%%", 0, "%"},
  };
  for (const auto& c : numbers) CheckLimitCase(c);
  const LimitCase<const char*> strings[] = {
      {1020, "%-10s|", "xy", "xy "}, {1020, "%5s|", "xy", " xy"}, {1021, "%5s", "xy", "xy"},
      {1022, "%s", "xyz", "x"},      {1021, "x%s", "yz", "xy"},
  };
  for (const auto& c : strings) CheckLimitCase(c);
}

TEST(Wsprintf, HexPrefixNeverPassesTheLimit) {
  // Wine writes the "0x" prefix beyond the room left (up to 1026 bytes in all) and counts it
  // wrongly; the layer cuts it like any other text.
  const Formatted out = Format("%s%#x", Filler(1020).c_str(), 0xab);
  MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Wine, out.text == Filler(1020) + "0xa" && out.result == 1024)
      << "length " << out.text.size() << ", result " << out.result;
  const Formatted padded = Format("%s%#6x", Filler(1016).c_str(), 0xab);
  MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Wine, padded.text == Filler(1016) + "    0xa")
      << "length " << padded.text.size();
  // Wine also copies bytes after the number's end for '#' with decimal conversions.
  MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Wine, Format("%#d|", 5).text == "5|");
}

}  // namespace
