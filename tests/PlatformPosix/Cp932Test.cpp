// Code page 932 <-> UTF-8 at the layer's POSIX boundary.
#include <gtest/gtest.h>

#include "Platform/Posix/Cp932.h"

namespace {

using Platform::Posix::Cp932ToUtf8;
using Platform::Posix::Utf8ToCp932;

std::string ToUtf8(const std::string& cp932) {
  std::string out;
  EXPECT_TRUE(Cp932ToUtf8(cp932, out));
  return out;
}

std::string ToCp932(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp932(utf8, out));
  return out;
}

TEST(Cp932, KnownCharacters) {
  const struct {
    const char* cp932;
    const char* utf8;
  } cases[] = {
      {"abc\\~", "abc\\~"},
      {"\x80", "\xC2\x80"},
      {"\x83\x5c", "\xE3\x82\xBD"},          // katakana so
      {"\xB1", "\xEF\xBD\xB1"},              // half-width a
      {"\x81\x5F", "\xEF\xBC\xBC"},          // full-width backslash
      {"\x82\x60\x82\x81", "\xEF\xBC\xA1\xEF\xBD\x81"},  // full-width A a
      {"\x88\x9F", "\xE4\xBA\x9C"},          // first kanji of level 1
      {"\x87\x40", "\xE2\x91\xA0"},          // circled digit one (NEC special row)
      {"\xFA\x40", "\xE2\x85\xB0"},          // small roman numeral one (IBM extension)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.utf8, ToUtf8(c.cp932)) << c.cp932;
    EXPECT_EQ(c.cp932, ToCp932(c.utf8)) << c.cp932;
  }
  // Duplicates encode as Windows does: the NEC-selected IBM extension row goes to the IBM row.
  EXPECT_EQ("\xE7\xBA\x8A", ToUtf8("\xED\x40"));
  EXPECT_EQ("\xFA\x5C", ToCp932("\xE7\xBA\x8A"));
}

TEST(Cp932, EveryDoubleByteCharacterRoundTrips) {
  int defined = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      std::string utf8;
      if (!Cp932ToUtf8(code, utf8)) continue;
      ++defined;
      std::string back;
      ASSERT_TRUE(Utf8ToCp932(utf8, back)) << std::hex << lead << " " << trail;
      // Decoding again gives the same character even where the encoding picks a duplicate.
      std::string again;
      ASSERT_TRUE(Cp932ToUtf8(back, again));
      EXPECT_EQ(utf8, again) << std::hex << lead << " " << trail;
    }
  }
  EXPECT_GT(defined, 7000);
}

TEST(Cp932, RefusesWhatItCannotConvert) {
  for (const char* bad : {"\xA0", "\xFD", "\xFF", "ab\x83", "\x85\x40", "\x83\x20"}) {
    std::string out;
    EXPECT_FALSE(Cp932ToUtf8(bad, out)) << bad;
  }
  for (const char* bad : {"\xC3\xA9",          // e acute: not in code page 932
                          "\xF0\x9F\x98\x80",  // outside the BMP
                          "\xC0\x80",          // overlong
                          "\xED\xA0\x80",      // surrogate
                          "\xE3\x82",          // truncated
                          "\xC2\x81",        // U+0081: only U+0080 has a single byte
                          "\x80", "\xFF"}) {
    std::string out;
    EXPECT_FALSE(Utf8ToCp932(bad, out)) << bad;
  }
}

}  // namespace
