// The console front end: dialogs and message boxes on the terminal, one key per button.
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Platform/Bytes.h"
#include "Platform/Posix/Cp932.h"
#include "Platform/Posix/UiFrontEnd.h"

namespace Platform::Posix {

namespace {

using Marrowstone::UiScript::Act;
using Marrowstone::UiScript::Action;

// The terminal's encoding, from the locale variables in their order of precedence.
std::string LocaleCodeset() {
  // The first variable that is set and non-empty decides alone; with LC_ALL unset and LANG
  // "ja_JP.eucJP@x", the result is "eucJP".
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      const char* dot = std::strchr(value, '.');
      // A locale without a dot, such as "C", gives an empty codeset, and the later variables are
      // not consulted.
      if (!dot) return std::string();
      std::string codeset(dot + 1);
      size_t at = codeset.find('@');
      if (at != std::string::npos) codeset.resize(at);
      return codeset;
    }
  }
  return std::string();
}

// Drops '-' and '_' and lowercases ASCII letters before comparing, so "Shift_JIS" matches
// "shiftjis" and "UTF-8" matches "utf8"; b must already be in that form.
bool SameName(std::string a, const char* b) {
  std::string c;
  for (char ch : a) {
    if (ch == '-' || ch == '_') continue;
    c += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  }
  return c == b;
}

class ConsoleFrontEnd : public UiFrontEnd {
 public:
  // Shift-JIS-like codesets get the bytes unchanged (m_Raw), while an empty or UTF-8 codeset gets
  // UTF-8. Any other codeset gets an iconv descriptor from UTF-8; if iconv_open fails it returns
  // the -1 sentinel, and Text then falls back to UTF-8.
  ConsoleFrontEnd(int input, int output) : m_In(input), m_Out(output) {
    std::string codeset = LocaleCodeset();
    if (SameName(codeset, "sjis") || SameName(codeset, "shiftjis") || SameName(codeset, "cp932") ||
        SameName(codeset, "windows31j")) {
      m_Raw = true;
    } else if (!codeset.empty() && !SameName(codeset, "utf8")) {
      m_Iconv = iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-8");
    }
  }
  // Only a descriptor that iconv_open actually made is closed.
  ~ConsoleFrontEnd() override {
    if (m_Iconv != reinterpret_cast<iconv_t>(-1)) iconv_close(m_Iconv);
  }

  // Once input has ended, dialogs and boxes are refused instead of shown.
  bool RefuseDialog(int) override { return Ended(); }
  bool RefuseBox() override { return Ended(); }

  Action ShowDialog(const Marrowstone::UiScript::Dialog& d) override {
    // The lock is held until the prompt is answered, so a dialog or box from another thread waits
    // for this one.
    std::lock_guard<std::mutex> guard(m_Lock);
    std::string out = "\n== " + Text(d.caption) + " ==\n";
    std::string keys;
    std::vector<int> ids;
    std::vector<bool> enabled;
    for (const auto& c : d.controls) {
      if (c.kind == "button" || c.kind == "check" || c.kind == "radio") {
        // The key's index in keys is also the control's index in ids and enabled, which the answer
        // lookup relies on.
        char key = KeyFor(keys.size());
        keys += key;
        ids.push_back(c.id);
        enabled.push_back(c.enabled);
        out += std::string("  ") + key + ") " + Text(c.text);
        if (c.shield) out += "  [shield: needs administrator rights]";
        if (!c.enabled) out += "  (disabled)";
        out += "\n";
      } else if (c.kind == "group") {
        out += "  -- " + Text(c.text) + " --\n";
      } else if (c.kind == "bitmap") {
        out += "  [image " + ImageName(c.image) + "]\n";
      } else {
        out += "     " + Text(c.text) + (c.enabled ? "" : "  (disabled)") + "\n";
      }
    }
    out += "  x) close\n";
    for (;;) {
      // After a bad key, out holds only the message, so the menu is not printed again.
      Write(out + "choice: ");
      std::string line;
      if (!ReadLine(line)) return {Act::Stop, 0};
      if (line == "x") return {Act::Close, 0};
      // Only a one-character line can match; an empty line or "12" never does.
      size_t at = line.size() == 1 ? keys.find(line[0]) : std::string::npos;
      if (at == std::string::npos) {
        out = "no such key: type one of the keys shown.\n";
        continue;
      }
      if (!enabled[at]) {
        out = "that button is disabled.\n";
        continue;
      }
      return {Act::Press, ids[at]};
    }
  }

  Action ShowBox(const Marrowstone::UiScript::Box& b) override {
    std::lock_guard<std::mutex> guard(m_Lock);
    static const char* const kIcons[] = {"", "[error] ", "[question] ", "[warning] ",
                                         "[information] "};
    static const struct {
      int id;
      char key;
      const char* label;
    } kButtons[] = {{1, 'o', "OK"},    {2, 'c', "Cancel"}, {3, 'a', "Abort"}, {4, 'r', "Retry"},
                    {5, 'i', "Ignore"}, {6, 'y', "Yes"},    {7, 'n', "No"}};
    // Bits 4 to 7 of the style pick the label; style 0x31 gives 3 and "[warning] ", and values of
    // 5 or more give none.
    unsigned icon = (b.style >> 4) & 0x0F;
    std::string out = "\n== " + std::string(icon < 5 ? kIcons[icon] : "") + Text(b.caption) + " ==\n";
    std::string text = Text(b.text);
    for (size_t i = 0; i < text.size(); ++i) {
      // A CR before an LF is dropped, and a lone CR becomes '\n'.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      out += text[i] == '\r' ? '\n' : text[i];
    }
    out += "\n";
    std::vector<int> buttons = Marrowstone::UiScript::BoxButtons(b.style);
    // Closing is offered only when there is a Cancel button (answering Cancel) or OK is the only
    // button (answering OK); otherwise 'x' counts as an unknown key.
    int closeAnswer = 0;
    for (int id : buttons) {
      for (const auto& k : kButtons) {
        if (k.id == id) out += std::string("  ") + k.key + ") " + k.label;
      }
      if (id == IDCANCEL) closeAnswer = IDCANCEL;
    }
    if (buttons.size() == 1 && buttons[0] == IDOK) closeAnswer = IDOK;
    if (closeAnswer) out += "  x) close";
    out += "\n";
    for (;;) {
      Write(out + "choice: ");
      std::string line;
      if (!ReadLine(line)) return {Act::Stop, 0};
      if (line == "x" && closeAnswer) return {Act::Answer, closeAnswer};
      for (int id : buttons) {
        for (const auto& k : kButtons) {
          if (k.id == id && line.size() == 1 && line[0] == k.key) return {Act::Answer, id};
        }
      }
      out = "no such key: type one of the keys shown.\n";
    }
  }

 private:
  static constexpr int IDOK = 1, IDCANCEL = 2;
  static char KeyFor(size_t i) {
    // Keys run '1' to '9', then letters from 'a', skipping 'x': index 9 gives 'a', 31 gives 'w'
    // and 32 gives 'y'.
    if (i < 9) return static_cast<char>('1' + i);
    char c = static_cast<char>('a' + (i - 9));
    return c >= 'x' ? static_cast<char>(c + 1) : c;  // 'x' is the close box
  }
  static std::string ImageName(const std::string& image) {
    // rfind with position 0 tests for the prefix, and substr drops its 9 or 7 characters.
    if (image.rfind("resource:", 0) == 0) return "bitmap resource " + image.substr(9);
    if (image.rfind("bitmap:", 0) == 0) return "bitmap " + image.substr(7);
    return "none";
  }
  bool Ended() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Eof;
  }
  // A code page 932 text in the terminal's encoding; a byte sequence that does not convert is
  // shown as '?'.
  std::string Text(const std::string& cp932) const {
    // The terminal reads code page 932, so the bytes go out as they are.
    if (m_Raw) return cp932;
    std::string utf8;
    // Converting one character at a time means a bad sequence costs one '?', not the whole text.
    for (size_t i = 0; i < cp932.size();) {
      size_t n = Marrowstone::Bytes::CharLength(cp932, i);
      if (!Cp932ToUtf8(std::string_view(cp932).substr(i, n), utf8)) utf8 += '?';
      i += n;
    }
    if (m_Iconv == reinterpret_cast<iconv_t>(-1)) return utf8;
    // The output is sized at four bytes per input byte plus slack.
    std::string result(utf8.size() * 4 + 16, '\0');
    char* in = utf8.data();
    size_t inLeft = utf8.size();
    char* out = result.data();
    size_t outLeft = result.size();
    // Resets the shift state that a previous call may have left.
    iconv(m_Iconv, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
      // A result other than -1 means all of the input was consumed.
      if (iconv(m_Iconv, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
      // Only an unconvertible character is skipped; a full buffer or any other error ends
      // conversion with the text converted so far.
      if (errno != EILSEQ || outLeft == 0) break;
      // Skip one character that the terminal cannot show.
      ++in;
      --inLeft;
      // Continuation bytes (10xxxxxx) are skipped to reach the start of the next UTF-8 character.
      while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
        ++in;
        --inLeft;
      }
      *out++ = '?';
      --outLeft;
    }
    // Trims the result to the bytes actually written.
    result.resize(result.size() - outLeft);
    return result;
  }
  void Write(const std::string& text) {
    size_t done = 0;
    // write may take only part of the text, so the loop retries after EINTR and gives up silently
    // on an error or a zero-byte write.
    while (done < text.size()) {
      ssize_t n = ::write(m_Out, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // One line without its line end; false at end of input (or when the input fails).
  bool ReadLine(std::string& line) {
    if (m_Eof) return false;
    for (;;) {
      // Bytes after the first newline stay in m_Buffer, so pasting several lines answers several
      // prompts.
      size_t nl = m_Buffer.find('\n');
      if (nl != std::string::npos) {
        line = m_Buffer.substr(0, nl);
        m_Buffer.erase(0, nl + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        return true;
      }
      char chunk[256];
      ssize_t n = ::read(m_In, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      // End of file and read errors both set m_Eof, after which ReadLine and Ended report the end.
      if (n <= 0) {
        m_Eof = true;
        Write("\n(end of input)\n");
        return false;
      }
      m_Buffer.append(chunk, static_cast<size_t>(n));
    }
  }

  int m_In, m_Out;
  bool m_Raw = false;
  iconv_t m_Iconv = reinterpret_cast<iconv_t>(-1);
  std::mutex m_Lock;
  bool m_Eof = false;
  std::string m_Buffer;
};

}  // namespace

// The descriptors are used as given, and the front end never closes them.
std::unique_ptr<UiFrontEnd> MakeConsoleFrontEnd(int input, int output) {
  return std::make_unique<ConsoleFrontEnd>(input, output);
}

}  // namespace Platform::Posix
