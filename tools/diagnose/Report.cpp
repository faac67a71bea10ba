/*
 * Turns a filled-in Diagnosis into its two reports: TextReport writes sections of aligned lines
 * through the Lines helper, and JsonReport builds one JSON object by chaining the small Json
 * builder. Both walk the same sections in the same order: settings, mutexes, record file and
 * lookup, game, question, add-on and target drive, editions, problems and the verdict. Texts stay
 * in code page 932 for the lines, where Visible escapes control bytes. For JSON, JsonString first
 * converts to UTF-8 and then escapes. Record positions kept by the lookup are 0-based and are
 * shown as the records' own 1-based indexes.
 */
#include "tools/diagnose/Report.h"

#include <cstdio>

#include "setup/RequiredSize.h"
#include "tools/diagnose/TargetText.h"

namespace Marrowstone::Tools::Diagnose {

namespace {

// Width of the label column at indent 1; with the two leading spaces, values start at column 20,
// which is also where the section headings' hand-padded values start.
constexpr std::size_t kLabel = 18;

// Used for every number in both reports, including JSON, where the decimal digits are themselves
// the raw value.
std::string Number(std::uint64_t value) { return std::to_string(value); }

// "12 MB (12582912 bytes)"
std::string Size(std::uint64_t bytes) {
  // The megabyte text comes from the setup's own helper, so it matches what the setup's dialog
  // shows; the exact byte count follows it.
  return Setup::MegabytesText(bytes) + " (" + Number(bytes) + " bytes)";
}

// Accumulates the text report: headings start at column 0 and items are indented by two spaces per
// level.
class Lines {
 public:
  void Heading(const std::string& text) { m_Text += text + "\n"; }
  void Item(const std::string& label, const std::string& value, int indent = 1) {
    std::string line(static_cast<std::size_t>(indent) * 2, ' ');
    line += label;
    // The label width shrinks by two for each extra indent level, so values still line up. At
    // indent 1 the value follows 2 + 18 = 20 characters; at indent 2 it follows 4 + 16 = 20. A
    // label already as wide as the column gets a single space instead.
    const std::size_t width = kLabel - static_cast<std::size_t>(indent - 1) * 2;
    line += label.size() < width ? std::string(width - label.size(), ' ') : std::string(" ");
    m_Text += line + value + "\n";
  }
  const std::string& Text() const { return m_Text; }

 private:
  std::string m_Text;
};

std::string Quoted(const std::string& text) { return "\"" + Visible(text) + "\""; }

// Gives the mutex name in quotes and then its state; only Unusable shows the Win32 error number.
std::string MutexText(const MutexProbe& probe) {
  std::string text = Quoted(probe.name) + "  ";
  switch (probe.state) {
    case MutexState::Free: text += "free (the setup would create it)"; break;
    case MutexState::Exists: text += "EXISTS (held open by another process)"; break;
    case MutexState::Unusable:
      text += "UNUSABLE (error " + Number(probe.error) + "; the setup's creation would fail)";
      break;
    case MutexState::Unnamed: text += "unnamed (no name: nothing to detect)"; break;
  }
  return text;
}

// A result without a root has no drive to describe, so only its message is shown. Otherwise the
// line gives the drive type, free and required megabytes, and whether the checks pass. A non-null
// message means the location was refused.
std::string DriveText(const Setup::LocationCheckResult& check, std::uint64_t free,
                      std::uint64_t required) {
  if (check.root.empty()) return std::string("no drive letter: ") + check.message;
  std::string text = check.root + " " + DriveTypeName(check.driveType) + ", free " +
                     Setup::MegabytesText(free) + ", required " + Setup::MegabytesText(required);
  text += check.message ? std::string(": REFUSED: ") + Visible(check.message) : ": checks pass";
  return text;
}

// The list holds 0-based positions in d.records; each is shown as that record's stored index. For
// example, positions {0, 2} in a file read in order give "1, 3".
std::string RecordIndexList(const Diagnosis& d, const std::vector<int>& list) {
  std::string text;
  for (int i : list) text += (text.empty() ? "" : ", ") + Number(d.records[i].index);
  return text;
}

// ---- JSON ----

std::string JsonString(const std::string& cp932) {
  // Conversion comes first, so the escaping below works on UTF-8 bytes. Bytes of 0x80 and above
  // are copied unchanged as parts of multi-byte characters.
  const std::string utf8 = Cp932ToUtf8(cp932);
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

const char* Bool(bool value) { return value ? "true" : "false"; }

// Builds one JSON object field by field. Each call returns the builder so calls can be chained,
// and Close returns the finished object text without ending the builder.
class Json {
 public:
  // `raw` is inserted as it stands, so it must already be valid JSON: a quoted string, number,
  // true/false, null, or a nested object or array.
  Json& Field(const char* name, const std::string& raw) {
    Separate();
    m_Text += "\"" + std::string(name) + "\":" + raw;
    return *this;
  }
  Json& Text(const char* name, const std::string& cp932) { return Field(name, JsonString(cp932)); }
  Json& Num(const char* name, std::uint64_t value) { return Field(name, Number(value)); }
  Json& Flag(const char* name, bool value) { return Field(name, Bool(value)); }
  std::string Close() { return "{" + m_Text + "}"; }

 private:
  // A comma goes before every field but the first, so no trailing comma is ever written.
  void Separate() {
    if (!m_Text.empty()) m_Text += ",";
  }
  std::string m_Text;
};

std::string JsonArray(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return "[" + text + "]";
}

std::string JsonTextArray(const std::vector<std::string>& cp932) {
  std::vector<std::string> items;
  for (const std::string& text : cp932) items.push_back(JsonString(text));
  return JsonArray(items);
}

std::string JsonIndexArray(const Diagnosis& d, const std::vector<int>& list) {
  std::vector<std::string> items;
  for (int i : list) items.push_back(Number(d.records[i].index));
  return JsonArray(items);
}

std::string JsonMutex(const MutexProbe& probe) {
  return Json()
      .Text("name", probe.name)
      .Text("state", MutexStateName(probe.state))
      .Num("error", probe.error)
      .Close();
}

// Shared by the question's target and each available edition. A missing root gives an empty
// driveType, and a missing message is written as JSON null rather than an empty string.
std::string JsonTarget(const std::string& folder, const Setup::LocationCheckResult& check,
                       std::uint64_t free) {
  return Json()
      .Text("folder", folder)
      .Text("root", check.root)
      .Text("driveType", check.root.empty() ? "" : DriveTypeName(check.driveType))
      .Num("freeBytes", free)
      .Text("check", LocationCheckName(check.check))
      .Field("message", check.message ? JsonString(check.message) : "null")
      .Close();
}

}  // namespace

// Makes any setting, name or problem safe to print on one line without breaking CP932 characters
// apart.
std::string Visible(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes 0x81–0x9F and 0xE0–0xFC start a double-byte character in CP932. The pair is copied
    // whole, so a trail byte that looks like a control or ASCII byte is not escaped. A lead byte
    // in the last position has no pair and is copied alone by the final branch.
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < text.size()) {
      out += text.substr(i, 2);  // a double-byte character, whatever its second byte
      ++i;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string TextReport(const Diagnosis& d) {
  Lines out;
  out.Heading("setup folder        " + d.setupFolder);
  out.Heading(std::string("settings            ") + d.settingsPath + " (" +
              FileSourceName(d.settingsSource, d.settingsLoaded) +
              (d.settingsArchive.empty() ? "" : " in " + d.settingsArchive) + ")");
  for (const SettingValue& s : d.settings) {
    // Tells three cases apart: no line with the key at all, a line with an empty value, and a
    // value.
    out.Item(s.key, s.present ? (s.value.empty() ? "(empty)" : Visible(s.value)) : "(missing)");
  }

  out.Heading("mutexes");
  out.Item("setup instance", MutexText(d.instanceMutex));
  out.Item("game (AppName)", MutexText(d.gameMutex));

  out.Heading("record file         " + d.recordPath);
  std::string state = RecordFileStateName(d.recordState);
  // Size, stored count and records read are only meaningful for a readable file. Other states show
  // the Win32 error only when one was recorded.
  if (d.recordState == RecordFileState::Readable) {
    state += ", " + Number(d.recordSize) + " bytes, count " +
             (d.recordHasCount ? Number(d.recordCount) : std::string("none")) + ", " +
             Number(d.records.size()) + " records read";
  } else if (d.recordError != 0) {
    state += " (error " + Number(d.recordError) + ")";
  }
  out.Item("state", state);
  for (const std::string& damage : d.recordDamage) out.Item("DAMAGE", damage);
  for (const RecordLine& line : d.records) {
    out.Item("#" + Number(line.index),
             Quoted(line.record.m_AppName) + "  " + line.record.m_InstallDirectory + "  check " +
                 line.record.m_CheckPath + (line.live ? " (live)" : " (DEAD: check path missing)"));
  }
  // The taken record is shown by its stored index. Records of the name passed over before it were
  // dead. Those after it were never looked at, because the lookup stops at the first live one.
  std::string lookup = Quoted(d.lookup.name) + ": ";
  lookup += d.lookup.taken >= 0 ? "record " + Number(d.records[d.lookup.taken].index) + " taken"
                                : std::string("no live record");
  if (!d.lookup.passedOver.empty()) {
    lookup += "; passed over (check path missing): " + RecordIndexList(d, d.lookup.passedOver);
  }
  if (!d.lookup.notReached.empty()) {
    lookup += "; not reached: " + RecordIndexList(d, d.lookup.notReached);
  }
  out.Item("lookup", lookup);

  out.Heading("game");
  if (d.game.found) {
    out.Item("install folder", d.game.installDirectory);
    out.Item("data folder", d.game.layout.folder + "  (layout code " + d.game.layout.code + ")");
    out.Item("sys_1.pak", d.game.sysPak + (d.game.sysPakPresent ? "  present" : "  MISSING"));
  } else {
    // Without a found game the later target drive line has nothing to check, so it is skipped too.
    out.Item("install folder", "(not found: target folder and layout code stay empty)");
  }

  out.Heading("question");
  out.Item("caption", Quoted(d.question.caption));
  out.Item("text", Quoted(d.question.text));
  out.Item("installer", (d.installer.empty() ? "(none)" : d.installer) +
                            std::string(d.installerPresent ? "  present" : "  MISSING"));
  out.Item("command line", d.questionLine);
  // An empty disk folder means the add-on is measured in the current folder; its required size is
  // shown beside it either way.
  out.Item("add-on", (d.state.m_DiskDirectory.empty() ? std::string("(current folder)")
                                                      : d.state.m_DiskDirectory.str()) +
                         "  " + Size(d.requiredBytes));
  out.Item("target drive", d.game.found ? DriveText(d.target, d.targetFreeBytes, d.requiredBytes)
                                        : std::string("(no target folder)"));

  out.Heading("editions");
  // Each edition shows its state, name and dialog text, with the reason one level deeper. The
  // command line and drive checks exist only for an Available edition, so only then are they
  // printed.
  for (const EditionReport& e : d.editions) {
    out.Item(e.edition, std::string(EditionStateName(e.status.state)) + "  " +
                            Quoted(e.names.plainName) + "  shows " + Quoted(e.status.text));
    out.Item("why", e.reason, 2);
    if (e.status.state == Setup::EditionState::Available) {
      out.Item("command line", e.commandLine, 2);
      out.Item("drive", DriveText(e.check, e.freeBytes, d.requiredBytes), 2);
    }
  }

  // The problems section is written only when at least one problem was recorded.
  if (!d.problems.empty()) {
    out.Heading("problems");
    for (const std::string& problem : d.problems) out.Item("-", Visible(problem));
  }
  // The verdict line comes last, together with the exit code the program will return.
  out.Heading("verdict             " + Visible(d.verdictText) + "  (exit code " +
              Number(d.exitCode) + ")");
  return out.Text();
}

std::string JsonReport(const Diagnosis& d) {
  std::vector<std::string> values;
  for (const SettingValue& s : d.settings) {
    // A missing key and an empty value both have value "", so "present" is what tells them apart.
    values.push_back(Json().Text("key", s.key).Flag("present", s.present).Text("value", s.value).Close());
  }
  std::vector<std::string> records;
  for (const RecordLine& line : d.records) {
    records.push_back(Json()
                          .Num("index", line.index)
                          .Text("name", line.record.m_AppName)
                          .Text("installDirectory", line.record.m_InstallDirectory)
                          .Text("checkPath", line.record.m_CheckPath)
                          .Text("executePath", line.record.m_ExecutePath)
                          .Flag("flag", line.record.m_Flag)
                          .Flag("live", line.live)
                          .Close());
  }
  std::vector<std::string> editions;
  for (const EditionReport& e : d.editions) {
    Json edition;
    edition.Text("edition", e.edition)
        .Text("vcName", e.names.vcName)
        .Text("plainName", e.names.plainName)
        .Text("state", EditionStateName(e.status.state))
        .Text("status", e.status.text)
        .Text("reason", e.reason);
    // As in the text report, commandLine and target are added only for an Available edition. The
    // target folder is the one the edition's status carries.
    if (e.status.state == Setup::EditionState::Available) {
      edition.Text("commandLine", e.commandLine)
          .Field("target", JsonTarget(e.status.directory, e.check, e.freeBytes));
    }
    editions.push_back(edition.Close());
  }
  // Top-level fields follow the order documented in Report.h. Values that may be absent (count,
  // taken, message) are written as JSON null instead of 0 or "". The object ends with a newline so
  // the output ends in a line break.
  return Json()
             .Text("setupFolder", d.setupFolder)
             .Text("setupProgram", d.setupProgram)
             .Field("settings", Json()
                                    .Text("path", d.settingsPath)
                                    .Text("source", FileSourceName(d.settingsSource, d.settingsLoaded))
                                    .Text("archive", d.settingsArchive)
                                    .Field("values", JsonArray(values))
                                    .Close())
             .Field("mutexes", Json()
                                   .Field("instance", JsonMutex(d.instanceMutex))
                                   .Field("game", JsonMutex(d.gameMutex))
                                   .Close())
             .Field("recordFile",
                    Json()
                        .Text("path", d.recordPath)
                        .Text("state", RecordFileStateName(d.recordState))
                        .Num("error", d.recordError)
                        .Num("size", d.recordSize)
                        .Field("count", d.recordHasCount ? Number(d.recordCount) : "null")
                        .Field("damage", JsonTextArray(d.recordDamage))
                        .Field("records", JsonArray(records))
                        .Close())
             .Field("lookup", Json()
                                  .Text("name", d.lookup.name)
                                  .Field("taken", d.lookup.taken >= 0
                                                      ? Number(d.records[d.lookup.taken].index)
                                                      : "null")
                                  .Field("passedOver", JsonIndexArray(d, d.lookup.passedOver))
                                  .Field("notReached", JsonIndexArray(d, d.lookup.notReached))
                                  .Close())
             .Field("game", Json()
                                .Flag("found", d.game.found)
                                .Text("installDirectory", d.game.installDirectory)
                                .Text("dataFolder", d.game.layout.folder)
                                .Text("layoutCode", d.game.layout.code)
                                .Text("sysPak", d.game.sysPak)
                                .Flag("sysPakPresent", d.game.sysPakPresent)
                                .Close())
             .Field("question", Json()
                                    .Text("caption", d.question.caption)
                                    .Text("text", d.question.text)
                                    .Text("installer", d.installer)
                                    .Flag("installerPresent", d.installerPresent)
                                    .Text("commandLine", d.questionLine)
                                    .Close())
             .Field("addOn", Json()
                                 .Text("folder", d.state.m_DiskDirectory.str())
                                 .Num("requiredBytes", d.requiredBytes)
                                 .Close())
             .Field("target", JsonTarget(d.state.m_TargetDirectory.str(), d.target, d.targetFreeBytes))
             .Field("editions", JsonArray(editions))
             .Field("problems", JsonTextArray(d.problems))
             .Field("verdict", Json()
                                   .Num("exitCode", static_cast<std::uint64_t>(d.exitCode))
                                   .Text("reason", VerdictName(d.verdict))
                                   .Text("text", d.verdictText)
                                   .Close())
             .Close() +
         "\n";
}

}  // namespace Marrowstone::Tools::Diagnose
