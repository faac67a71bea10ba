/*
 * Turns code page 932 text into what a terminal or another program expects. The functions convert
 * to UTF-8, check that text is valid code page 932, tell whether a stream is a terminal and can
 * show Japanese, and pick the encoding for a stream. On Windows every conversion goes through
 * UTF-16, and the console's output code page picks the target. Elsewhere
 * Platform::Posix::Cp932ToUtf8 converts, and the locale's character set decides whether bytes stay
 * as they are, become UTF-8 or go through iconv.
 */
#include "tools/common/TerminalText.h"

#if defined(_WIN32)

#include <io.h>

#include "Platform/Win32.h"

namespace Marrowstone::Tools {

namespace {

// Two passes: the first call only measures the UTF-16 length, and the second fills a string of
// that size. A failed measurement (length 0) gives an empty string.
std::wstring Wide(const std::string& cp932) {
  if (cp932.empty()) return std::wstring();
  const int length = MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), &wide[0], length);
  }
  return wide;
}

// Same two-pass sizing as Wide. The unused-default-character arguments are null, so characters the
// code page lacks are left to the system's own replacement.
std::string Narrow(const std::wstring& wide, UINT codePage) {
  if (wide.empty()) return std::string();
  const int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length,
                        nullptr, nullptr);
  }
  return text;
}

}  // namespace

std::string Cp932ToUtf8(const std::string& cp932) { return Narrow(Wide(cp932), CP_UTF8); }

bool IsTerminal(std::FILE* stream) {
  // _get_osfhandle gives INVALID_HANDLE_VALUE for a descriptor with no handle. GetConsoleMode
  // succeeds only on a console, so output redirected to a file or pipe counts as no terminal.
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool TerminalShowsJapanese(std::FILE* stream) {
  // A file or pipe gets the bytes unchanged, so there is nothing to lose there.
  if (!IsTerminal(stream)) return true;
  const UINT codePage = GetConsoleOutputCP();
  return codePage == 0 || codePage == 932 || codePage == CP_UTF8;
}

bool IsCp932Text(const std::string& text) {
  // MB_ERR_INVALID_CHARS makes the measuring call return 0 on any invalid sequence. An empty text
  // is accepted before the call, since a zero length would also give 0.
  return text.empty() || MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0) > 0;
}

std::string ToTerminal(const std::string& cp932, std::FILE* stream) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  // Only a console is re-encoded; files and pipes keep the code page 932 bytes.
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return cp932;
  const UINT codePage = GetConsoleOutputCP();
  if (codePage == 0 || codePage == 932) return cp932;
  // Any other console code page is converted, for example UTF-8 (CP_UTF8) gets UTF-8. Characters
  // the code page lacks are replaced by WideCharToMultiByte.
  return Narrow(Wide(cp932), codePage);
}

}  // namespace Marrowstone::Tools

#else

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>

#include "Platform/Posix/Cp932.h"

namespace Marrowstone::Tools {

namespace {

// The name of a character set without case, '-' and '_'.
std::string Plain(const char* name) {
  // A null name gives an empty string. For example "Shift_JIS" becomes "shiftjis" and "UTF-8"
  // becomes "utf8".
  std::string plain;
  for (const char* c = name; c && *c; ++c) {
    if (*c == '-' || *c == '_') continue;
    plain += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  }
  return plain;
}

bool IsShiftJis(const std::string& codeset) {
  return codeset == "sjis" || codeset == "shiftjis" || codeset == "cp932" || codeset == "windows31j";
}

// The terminal's character set, plain ("utf8"); the C locale's ASCII counts as nothing known.
std::string TerminalCodeset() {
  // Takes LC_CTYPE from the environment on each call; without it nl_langinfo would report the C
  // locale's set.
  std::setlocale(LC_CTYPE, "");
  return Plain(nl_langinfo(CODESET));
}

// Shift-JIS lead bytes, the first byte of a two-byte character.
bool IsLead(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

}  // namespace

std::string Cp932ToUtf8(const std::string& cp932) {
  std::string utf8;
  if (Platform::Posix::Cp932ToUtf8(cp932, utf8)) return utf8;
  // Character by character, so that one bad byte spoils nothing else.
  utf8.clear();
  for (size_t i = 0; i < cp932.size();) {
    // A lead byte with a byte after it makes a two-byte unit; a lead byte at the very end stands
    // alone. For example 0x82 0xA0 0x41 is handled as a unit of two, then a unit of one.
    const size_t n = IsLead(static_cast<unsigned char>(cp932[i])) && i + 1 < cp932.size() ? 2 : 1;
    if (!Platform::Posix::Cp932ToUtf8(std::string_view(cp932).substr(i, n), utf8)) utf8 += "\xEF\xBF\xBD";
    i += n;
  }
  return utf8;
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

bool TerminalShowsJapanese(std::FILE* stream) {
  if (!IsTerminal(stream)) return true;
  const std::string codeset = TerminalCodeset();
  // An empty set name counts as able to show Japanese, like UTF-8, Shift-JIS and EUC-JP.
  return codeset.empty() || codeset == "utf8" || IsShiftJis(codeset) || codeset == "eucjp";
}

bool IsCp932Text(const std::string& text) {
  std::string ignored;
  return Platform::Posix::Cp932ToUtf8(text, ignored);
}

std::string ToTerminal(const std::string& cp932, std::FILE*) {
  const std::string codeset = TerminalCodeset();
  // A Shift-JIS terminal reads code page 932 bytes directly.
  if (IsShiftJis(codeset)) {
    return cp932;
  }
  const std::string utf8 = Cp932ToUtf8(cp932);
  if (codeset.empty() || codeset == "utf8") return utf8;
  // Converts to the locale's set named as nl_langinfo gives it, not the plain form. "//TRANSLIT"
  // asks iconv to transliterate characters the set lacks.
  iconv_t converter = iconv_open((std::string(nl_langinfo(CODESET)) + "//TRANSLIT").c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out;
  char buffer[4096];
  // iconv takes a non-const pointer but only reads the input.
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  while (inLeft > 0) {
    char* at = buffer;
    size_t outLeft = sizeof buffer;
    const size_t done = iconv(converter, &in, &inLeft, &at, &outLeft);
    out.append(buffer, static_cast<size_t>(at - buffer));
    // E2BIG only means the 4096-byte buffer filled up; the loop flushes it and goes on.
    if (done == static_cast<size_t>(-1) && errno != E2BIG) {
      // A character the set lacks even by transliteration: a question mark, then go on.
      out += '?';
      // Skips the whole UTF-8 character that failed: its first byte, then every continuation byte
      // (top bits 10).
      do {
        ++in;
        --inLeft;
      } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
  }
  iconv_close(converter);
  return out;
}

}  // namespace Marrowstone::Tools

#endif
