// The program's command line in code page 932: GetCommandLineA, __argc and __argv.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Bytes.h"
#include "Platform/Posix/Cp932.h"
#include "Platform/Posix/ProcessInternal.h"
#include "Platform/Posix/Win32Process.h"

namespace {

int g_StartArgc = 0;
char** g_StartArgv = nullptr;

// glibc hands the functions of .init_array the program's arguments, before any constructor of
// the program runs; a library has no other way to see them.
void CaptureArguments(int argc, char** argv, char**) {
  g_StartArgc = argc;
  g_StartArgv = argv;
}
__attribute__((section(".init_array"), used)) void (*const g_Capture)(int, char**, char**) = CaptureArguments;

struct Converted {
  std::vector<std::string> texts;
  std::vector<char*> pointers;
  int argc = 0;
  char** argv = nullptr;
  std::string line;
};

// The name of the locale's character set without case, '-' and '_' ("utf8", "eucjp").
std::string LocaleCodeset(std::string& original) {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return "utf8";
  original = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  std::string plain;
  for (char c : original) {
    if (c == '-' || c == '_') continue;
    plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return plain;
}

// The UTF-8 of `text` in the character set `codeset`; false when it is no text of that set.
bool ToUtf8(const std::string& codeset, const std::string& text, std::string& utf8) {
  iconv_t converter = iconv_open("UTF-8", codeset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = text;
  char* from = in.data();
  size_t fromLeft = in.size();
  bool ok = true;
  while (fromLeft > 0) {
    char buffer[256];
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    const size_t done = iconv(converter, &from, &fromLeft, &to, &toLeft);
    utf8.append(buffer, static_cast<size_t>(to - buffer));
    if (done == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(converter);
  return ok;
}

bool IsCp932Text(const std::string& text) {
  std::string ignored;
  return Platform::Posix::Cp932ToUtf8(text, ignored);
}

// One argument in code page 932; false when it cannot be.
bool ToCp932(const std::string& plainCodeset, const std::string& codeset, const std::string& argument,
             std::string& cp932) {
  bool asText = false;
  if (plainCodeset == "sjis" || plainCodeset == "shiftjis" || plainCodeset == "cp932" ||
      plainCodeset == "windows31j") {
    if (IsCp932Text(argument)) {
      cp932 = argument;
      return true;
    }
  } else if (plainCodeset == "utf8" || plainCodeset == "ansix3.41968" || plainCodeset == "ascii" ||
             plainCodeset.empty()) {
    asText = Platform::Posix::IsUtf8(argument);
    if (asText && Platform::Posix::Utf8ToCp932(argument, cp932)) return true;
  } else {
    std::string utf8;
    asText = ToUtf8(codeset, argument, utf8);
    if (asText && Platform::Posix::Utf8ToCp932(utf8, cp932)) return true;
  }
  cp932.clear();
  // Bytes that are no text of the locale but read as code page 932 come from a parent that
  // passed its code page 932 bytes on unchanged.
  if (!asText && IsCp932Text(argument)) {
    cp932 = argument;
    return true;
  }
  return false;
}

Converted& Arguments() {
  static Converted converted;
  static std::once_flag once;
  std::call_once(once, [] {
    // The locale is asked for only when an argument is more than ASCII, which reads the same in
    // every locale and in code page 932: a plain command line costs no locale lookup at start.
    std::string codeset;
    std::string plain;
    bool known = false;
    for (int i = 0; i < g_StartArgc; ++i) {
      const std::string argument = g_StartArgv[i] ? g_StartArgv[i] : "";
      bool ascii = true;
      for (const char c : argument) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      if (!ascii && !known) {
        plain = LocaleCodeset(codeset);
        known = true;
      }
      std::string cp932;
      if (ascii) {
        cp932 = argument;
      } else if (!ToCp932(plain, codeset, argument, cp932)) {
        const std::string program = g_StartArgc > 0 && g_StartArgv[0] ? g_StartArgv[0] : "program";
        std::fprintf(stderr,
                     "%s: argument %d \"%s\" cannot be passed on: it is not %s text, or it holds a "
                     "character that code page 932 lacks\n",
                     Marrowstone::Bytes::EscapeControls(program).c_str(), i,
                     Marrowstone::Bytes::EscapeControls(argument).c_str(),
                     codeset.empty() ? "UTF-8" : codeset.c_str());
        std::fflush(stderr);
        std::_Exit(2);
      }
      converted.texts.push_back(cp932);
    }
    for (auto& text : converted.texts) converted.pointers.push_back(text.data());
    converted.pointers.push_back(nullptr);
    converted.argc = static_cast<int>(converted.texts.size());
    converted.argv = converted.pointers.data();
    for (const auto& text : converted.texts) Platform::Posix::AppendQuotedArgument(converted.line, text);
  });
  return converted;
}

}  // namespace

namespace Platform::Posix {

void AppendQuotedArgument(std::string& line, const std::string& argument) {
  if (!line.empty()) line += ' ';
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
    line += argument;
    return;
  }
  // Quoted: a quote inside escaped with a backslash, and the backslashes right before a quote
  // (or before the closing quote) doubled. A double-byte character is copied whole.
  line += '"';
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const char c = argument[i];
    if (Marrowstone::Bytes::CharLength(argument, i) == 2) {  // a trail byte is no backslash
      line.append(backslashes, '\\');
      backslashes = 0;
      line.append(argument, i++, 2);
      continue;
    }
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace Platform::Posix

LPSTR WINAPI GetCommandLineA(void) { return Arguments().line.data(); }
int* __p___argc(void) { return &Arguments().argc; }
char*** __p___argv(void) { return &Arguments().argv; }
