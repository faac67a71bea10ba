// The script language and transcript of the scripted front end and the test driver.
#include "Platform/UiScript/UiScript.h"

#include <cstdio>
#include <cstdlib>

#include "Platform/Bytes.h"

namespace Marrowstone::UiScript {

namespace {

// Button ids and names as MessageBoxA and dialogs use them.
struct Named {
  const char* name;
  int id;
};
// Button ids as dialogs and MessageBoxA report them (IDOK 1 to IDNO 7); Load maps a script's
// answer name to its id here and AnswerName maps it back.
constexpr Named kAnswers[] = {{"ok", 1},    {"cancel", 2}, {"abort", 3}, {"retry", 4},
                              {"ignore", 5}, {"yes", 6},    {"no", 7}};
// Indexed by the low four bits of a box style, in the same order as the cases of BoxButtons; OnBox
// indexes it only below 6.
constexpr const char* kButtonSets[] = {"ok",    "okcancel", "abortretryignore", "yesnocancel",
                                       "yesno", "retrycancel"};

// Linear search of kAnswers; an id not in it, such as 0, gives "?".
const char* AnswerName(int id) {
  for (const Named& n : kAnswers) {
    if (n.id == id) return n.name;
  }
  return "?";
}

// Only the icon bits 0xF0 count: style 0x34 gives 0x30, "warning"; 0x50 and above give "?".
const char* IconName(std::uint32_t style) {
  switch (style & 0xF0u) {
    case 0x00: return "none";
    case 0x10: return "error";
    case 0x20: return "question";
    case 0x30: return "warning";
    case 0x40: return "information";
    default: return "?";
  }
}

// Splits at blanks, tabs and carriage returns, so CRLF scripts parse like LF ones; there is no
// quoting, and an all-blank line gives no words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Copies into a std::string because strtol needs a NUL-ended text; base 0 takes "0x3E9" as 1001
// and a leading 0 as octal. A trailing non-digit ("12ab") or a value outside -1..0xFFFF fails, and
// more than ten characters fail before parsing.
bool ParseInt(std::string_view word, int& value) {
  if (word.empty() || word.size() > 10) return false;
  std::string text(word);
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);
  if (*end != '\0' || v < -1 || v > 0xFFFF) return false;
  value = static_cast<int>(v);
  return true;
}

// Both -1 and 0xFFFF print "-", the form of a control without an id.
std::string IdText(int id) { return id < 0 || id == 0xFFFF ? "-" : std::to_string(id); }

}  // namespace

// Ids in the order the box offers them; style 0x23 has low bits 3, yes-no-cancel, giving 6, 7, 2.
std::vector<int> BoxButtons(std::uint32_t style) {
  switch (style & 0x0Fu) {
    case 0: return {1};
    case 1: return {1, 2};
    case 2: return {3, 4, 5};
    case 3: return {6, 7, 2};
    case 4: return {6, 7};
    case 5: return {4, 2};
    default: return {};
  }
}

// Class names compare without regard to ASCII case, so "BUTTON" with style 0x50010003 (low bits 3)
// is a check; an unknown class comes back as written.
std::string ControlKind(std::string_view className, std::uint32_t style) {
  auto is = [&](const char* name) {
    std::string_view n(name);
    if (n.size() != className.size()) return false;
    for (size_t i = 0; i < n.size(); ++i) {
      char a = className[i], b = n[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      if (a != b) return false;
    }
    return true;
  };
  if (is("button")) {
    switch (style & 0x0Fu) {
      case 0x0: case 0x1: return "button";
      case 0x2: case 0x3: case 0x5: case 0x6: return "check";
      case 0x4: case 0x9: return "radio";
      case 0x7: return "group";
      default: return "button";
    }
  }
  if (is("static")) {
    // Static controls use the low five style bits: 0x0E is a bitmap, 0x03 an icon.
    switch (style & 0x1Fu) {
      case 0x0E: return "bitmap";
      case 0x03: return "icon";
      default: return "static";
    }
  }
  if (is("edit")) return "edit";
  if (is("listbox")) return "list";
  if (is("combobox")) return "combo";
  return std::string(className);
}

// Each double-byte character is copied whole, so a trail byte such as 0x5C is never escaped;
// single bytes follow the escapes below, and a tab becomes \x09.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    size_t n = Bytes::CharLength(text, i);
    if (n == 2) {
      out.append(text.substr(i, 2));
    } else {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '"') out += "\\\"";
      else if (c == '\\') out += "\\\\";
      else if (c == '\n') out += "\\n";
      else if (c == '\r') out += "\\r";
      else if (c < 0x20 || c == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
      } else {
        out += static_cast<char>(c);
      }
    }
    i += n;
  }
  return out + "\"";
}

// Clears only the steps and the position; transcript, error and stopped state carry over. Line
// numbers count every line, blank or comment, from 1; the first line that is not a step ends
// loading with false.
bool Session::Load(std::string_view script, std::string& error) {
  m_Steps.clear();
  m_Next = 0;
  int lineNumber = 0;
  while (!script.empty()) {
    size_t end = script.find('\n');
    std::string_view line = script.substr(0, end);
    // A last line without a line feed is taken whole and leaves the script empty, ending the loop.
    script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
    ++lineNumber;
    size_t hash = line.find('#');
    // '#' cuts the line wherever it stands, even inside a word.
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;
    Step step;
    step.line = lineNumber;
    bool ok = false;
    if (w[0] == "dialog" && w.size() >= 3) {
      // "*" keeps templateId -1, which matches any dialog; a number must be 0 or more, so "-1" is
      // refused.
      ok = w[1] == "*" || (ParseInt(w[1], step.templateId) && step.templateId >= 0);
      step.verb = std::string(w[2]);
      // press needs exactly four words and a control id that ParseInt accepts.
      if (step.verb == "press") ok = ok && w.size() == 4 && ParseInt(w[3], step.id);
      else ok = ok && w.size() == 3 && (step.verb == "close" || step.verb == "fail");
    } else if (w[0] == "box" && w.size() >= 2) {
      step.box = true;
      step.verb = std::string(w[1]);
      // Answer names match case-sensitively: "box answer OK" is not a step.
      if (step.verb == "answer" && w.size() == 3) {
        for (const Named& n : kAnswers) {
          if (w[2] == n.name) {
            step.id = n.id;
            ok = true;
          }
        }
      } else {
        ok = w.size() == 2 && (step.verb == "close" || step.verb == "fail");
      }
    }
    if (!ok) {
      error = "script line " + std::to_string(lineNumber) + ": not a step: " + std::string(line);
      return false;
    }
    m_Steps.push_back(step);
  }
  return true;
}

std::string Session::StepText(const Step& s) const {
  std::string text = s.box ? "box " : "dialog " + (s.templateId < 0 ? std::string("*")
                                                                    : std::to_string(s.templateId)) + " ";
  text += s.verb;
  if (s.verb == "press") text += " " + std::to_string(s.id);
  if (s.verb == "answer") text += std::string(" ") + AnswerName(s.id);
  return text + " (line " + std::to_string(s.line) + ")";
}

// Every failure is written but only the first is kept as the error; returning true lets
// RefuseDialog and RefuseBox pass it on as a refusal.
bool Session::Fail(const std::string& message) {
  m_Transcript += "! " + message + "\n";
  if (m_Error.empty()) m_Error = message;
  m_Stopped = true;
  return true;
}

bool Session::RefuseDialog(int templateId) {
  // A stopped session refuses every later window.
  if (m_Stopped) return true;
  if (m_Next >= m_Steps.size()) return false;  // reported when it is shown
  const Step& s = m_Steps[m_Next];
  // Only a fail step is consumed here; any other step stays for OnDialog.
  if (s.verb != "fail") return false;
  std::string shown = "dialog " + (templateId < 0 ? std::string("?") : std::to_string(templateId));
  // A box step, or two known and different template ids, is a mismatch; -1 on either side matches
  // anything.
  if (s.box || (s.templateId >= 0 && templateId >= 0 && s.templateId != templateId)) {
    return Fail("expected " + StepText(s) + ", got " + shown);
  }
  // The transcript names the known id, else the step's, else "*".
  int id = templateId >= 0 ? templateId : s.templateId;
  m_Transcript += "dialog " + (id < 0 ? std::string("*") : std::to_string(id)) + "\n> fail\n";
  ++m_Next;
  return true;
}

bool Session::RefuseBox() {
  if (m_Stopped) return true;
  if (m_Next >= m_Steps.size()) return false;
  const Step& s = m_Steps[m_Next];
  if (s.verb != "fail") return false;
  // Like RefuseDialog without template ids: a fail step meant for a dialog stops the session.
  if (!s.box) return Fail("expected " + StepText(s) + ", got a message box");
  m_Transcript += "box\n> fail\n";
  ++m_Next;
  return true;
}

void Session::Note(const std::string& line) { m_Transcript += line + "\n"; }

Action Session::OnDialog(const Dialog& d) {
  // The window is written on every call, so a dialog that stays open after a press appears again
  // before its next step.
  m_Transcript += "dialog " + IdText(d.templateId) + " " + Quote(d.caption) + "\n";
  for (const Control& c : d.controls) {
    m_Transcript += "  " + c.kind + " " + IdText(c.id);
    if (c.kind != "bitmap" && c.kind != "icon") m_Transcript += " " + Quote(c.text);
    if (!c.enabled) m_Transcript += " disabled";
    if (c.shield) m_Transcript += " shield";
    if (!c.image.empty()) m_Transcript += " image=" + c.image;
    m_Transcript += "\n";
  }
  for (;;) {
    if (m_Stopped) return {Act::Stop, 0};
    if (m_Next >= m_Steps.size()) {
      Fail("script ran out at dialog " + IdText(d.templateId));
      return {Act::Stop, 0};
    }
    const Step& s = m_Steps[m_Next];
    // A fail step here is a mismatch too: refusals happen only before the window is made, in
    // RefuseDialog.
    if (s.box || (s.templateId >= 0 && s.templateId != d.templateId) || s.verb == "fail") {
      Fail("expected " + StepText(s) + ", got dialog " + IdText(d.templateId));
      return {Act::Stop, 0};
    }
    // Consumed before the press is checked, so a refused press moves on to the next step for the
    // same dialog.
    ++m_Next;
    if (s.verb == "close") {
      m_Transcript += "> close\n";
      return {Act::Close, 0};
    }
    const Control* target = nullptr;
    for (const Control& c : d.controls) {
      if (c.id == s.id) {
        target = &c;
        break;
      }
    }
    std::string press = "> press " + std::to_string(s.id);
    if (!target) {
      m_Transcript += press + " refused: no such control\n";
    } else if (target->kind != "button" && target->kind != "check" && target->kind != "radio") {
      m_Transcript += press + " refused: not a button\n";
    } else if (!target->enabled) {
      m_Transcript += press + " refused: disabled\n";
    } else {
      m_Transcript += press + "\n";
      return {Act::Press, s.id};
    }
  }
}

Action Session::OnBox(const Box& b) {
  m_Transcript += "box " + Quote(b.caption) + " icon=" + IconName(b.style) + " buttons=";
  unsigned set = b.style & 0x0Fu;
  // A set of 6 and above has no name here and BoxButtons gives no ids for it, so every answer and
  // close is refused.
  m_Transcript += set < 6 ? kButtonSets[set] : "?";
  if (b.owned) m_Transcript += " owned";
  m_Transcript += "\n  " + Quote(b.text) + "\n";
  const std::vector<int> buttons = BoxButtons(b.style);
  for (;;) {
    if (m_Stopped) return {Act::Stop, 0};
    if (m_Next >= m_Steps.size()) {
      Fail("script ran out at a message box");
      return {Act::Stop, 0};
    }
    const Step& s = m_Steps[m_Next];
    if (!s.box || s.verb == "fail") {
      Fail("expected " + StepText(s) + ", got a message box");
      return {Act::Stop, 0};
    }
    ++m_Next;
    int id = s.id;
    if (s.verb == "close") {
      // The close box and Escape give Cancel; a box with only OK gives OK; others have none.
      id = 0;
      // For example okcancel {1, 2} gives 2, ok {1} gives 1, and yesno {6, 7} gives neither, so
      // the step is refused.
      for (int b2 : buttons) {
        if (b2 == 2) id = 2;
      }
      if (id == 0 && buttons.size() == 1 && buttons[0] == 1) id = 1;
      if (id == 0) {
        m_Transcript += "> close refused: the box has no close box\n";
        continue;
      }
      m_Transcript += std::string("> close (") + AnswerName(id) + ")\n";
      return {Act::Answer, id};
    }
    bool offered = false;
    // An answer the style does not offer, such as yes for an OK box, is refused and the loop takes
    // the next step.
    for (int b2 : buttons) offered = offered || b2 == id;
    if (!offered) {
      m_Transcript += std::string("> answer ") + AnswerName(id) + " refused: no such button\n";
      continue;
    }
    m_Transcript += std::string("> answer ") + AnswerName(id) + "\n";
    return {Act::Answer, id};
  }
}

bool Session::Finish() {
  // A stopped session already holds its error, so leftovers are reported only otherwise; three
  // left read "steps left: <first> and 2 more".
  if (!m_Stopped && m_Next < m_Steps.size()) {
    Fail("steps left: " + StepText(m_Steps[m_Next]) +
         (m_Steps.size() - m_Next > 1 ? " and " + std::to_string(m_Steps.size() - m_Next - 1) +
                                            " more" : std::string()));
  }
  return Ok();
}

}  // namespace Marrowstone::UiScript
