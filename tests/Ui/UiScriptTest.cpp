// The transcript's quoting of code page 932 texts.
#include "Platform/UiScript/UiScript.h"
#include "Texts/UiTexts.h"
#include "common/TestSupport.h"

namespace {

using Marrowstone::UiScript::Quote;

TEST(UiScriptTest, QuoteKeepsTrailBytesAndEscapesSingleByteSpecials) {
  struct Case {
    std::string text, quoted;
  } cases[] = {
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"C:\\Game", "\"C:\\\\Game\""},
      {"x\r\ny\x01", "\"x\\r\\ny\\x01\""},
      // ソ is 83 5C and 表 95 5C: their trail bytes stay as they are.
      {UiTexts::kTrail5C, std::string("\"\x83\x5C\x95\x5C\x81\x5C\\\\\x83\x5C\"")},
      // A lead byte at the end is a character of its own.
      {"a\x83", "\"a\x83\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.text), c.quoted) << c.text;
}

}  // namespace
