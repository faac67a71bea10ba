// Code page 932 texts of the tools as people's terminals and other programs expect them.
#pragma once

#include <cstdio>
#include <string>

namespace Marrowstone::Tools {

// UTF-8 of a code page 932 text; a byte that is no character becomes U+FFFD.
std::string Cp932ToUtf8(const std::string& cp932);

// The text as the terminal behind `stream` expects it. Natively: the locale's character set
// (UTF-8, Shift-JIS unchanged, or any other through iconv). On Windows: unchanged unless
// `stream` is a console whose code page is not 932, which then gets its own code page.
std::string ToTerminal(const std::string& cp932, std::FILE* stream);

// Whether `stream` is a terminal (natively) or a console (on Windows).
bool IsTerminal(std::FILE* stream);

// Whether Japanese text (and an arrow) can be shown on `stream`: true for anything that is not a
// terminal, and for a terminal whose encoding has them.
bool TerminalShowsJapanese(std::FILE* stream);

// Whether `text` is made of code page 932 characters only.
bool IsCp932Text(const std::string& text);

}  // namespace Marrowstone::Tools
