// What differs between the two targets for the diagnosis tool: the setup's file name, and how
// code page 932 texts become UTF-8 (for --json) and the terminal's encoding (for people).
#pragma once

#include <cstdio>
#include <string>

namespace Marrowstone::Tools::Diagnose {

// "setup.exe" on Windows, "setup" natively.
const char* SetupProgramName();

// UTF-8 of a code page 932 text; a byte that is no character becomes U+FFFD.
std::string Cp932ToUtf8(const std::string& cp932);

// The text as the terminal behind `stream` expects it. Natively: the locale's character set
// (UTF-8, Shift-JIS unchanged, or any other through iconv). On Windows: unchanged unless
// `stream` is a console whose code page is not 932, which then gets its own code page.
std::string ToTerminal(const std::string& cp932, std::FILE* stream);

}  // namespace Marrowstone::Tools::Diagnose
