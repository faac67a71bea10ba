/*
 * Runs the recordtool commands on the setup's record file. Run checks the arguments against kTool,
 * builds a Context whose path is the user's default file unless --file is given, and dispatches to
 * List, Add (also for replace) or Remove. Each change keeps one order: take the ChangeLock, load
 * through LoadForChange, which refuses a damaged file, edit the record vector in memory, then save
 * through SaveChange. Texts from the command line and the file pass through Shown before output,
 * and each function returns the process exit code.
 */
#include "tools/recordtool/CSetupRecordTool.h"

#include <cstdint>

#include "Platform/Bytes.h"
#include "tools/common/TerminalText.h"
#include "tools/common/ToolCommandLine.h"
#include "setup/Records/CSetupRecordFile.h"
#include "setup/Records/SetupRecord.h"
#include "Platform/Win32.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Base::Auxiliary {

namespace {

namespace Setup = Marrowstone::Setup;
namespace Tools = Marrowstone::Tools;

// ParseCommandLine checks arguments against this table; the two numbers of each command are the
// fewest and most operands it takes, so list takes none, add and replace 3 to 5, and remove
// exactly 1, and the last text names the options it accepts.
const Tools::ToolSpec kTool = {
    "recordtool",
    "Lists, adds, replaces and removes the installation records that the setup reads.",
    {
        {"list", "list [--file PATH]",
         "Shows every record in file order: name, folder, check path, program, flag, and\n"
         "whether the record is live (its check path exists; the setup passes over records\n"
         "that are not). A missing file, or a damaged one, fails (exit code 1) and says what\n"
         "to do; the records before the damage are still shown.\n",
         0, 0, "file"},
        {"add", "add [--file PATH] [--replace] NAME FOLDER CHECK-PATH [PROGRAM [FLAG]]",
         "Appends a record. FOLDER is the install folder and CHECK-PATH a file or folder that\n"
         "must exist for the record to count: both full Windows paths (C:\\Game\\Hoshimi).\n"
         "PROGRAM is the recorded program (empty when left out). FLAG is 0 or 1 (0 when left\n"
         "out): it is stored with the record for the programs that install the game; the\n"
         "setup reads and keeps it but does not act on it. Each text is code page 932 and\n"
         "has at most 259 bytes. The setup takes the first live record of a name; with\n"
         "--replace (or the replace command) the new record takes the place of the name's\n"
         "records instead.\n",
         3, 5, "file replace"},
        {"replace", "replace [--file PATH] NAME FOLDER CHECK-PATH [PROGRAM [FLAG]]",
         "Replaces every record of NAME by the one given, at the place of the first of them\n"
         "(appended when there is none). The fields are those of add.\n",
         3, 5, "file"},
        {"remove", "remove [--file PATH] NAME",
         "Removes every record whose name is NAME (exact bytes, case-sensitive). A name\n"
         "that is not there changes nothing and still succeeds.\n",
         1, 1, "file"},
    },
    {{"file", 0, true}, {"replace", 0, false}},
    "      --file PATH    works on PATH instead of the user's record file\n"
    "                     (application data\\Tamber\\SetupInformation\\Information.reg)\n"
    "      --replace      add: replace the name's records instead of adding one more\n",
    "The file is replaced as a whole: the new contents are written beside it and then\n"
    "moved over it, so it is never left half-written. A damaged file is not changed.\n",
};

// Arguments and the results of one run.
struct Context {
  // The file worked on; Run replaces it with the default path when defaultPath is set.
  std::string path;
  // True when --file was not given; then Add creates the default folder and SaveChange always
  // saves the file hidden.
  bool defaultPath = true;
  Tools::ToolConsole& console;
  bool quiet = false;
  bool verbose = false;
};

// Texts from the command line and the file go out with their control bytes escaped, so that
// none can move the cursor, set the terminal's title or split a line.
std::string Shown(const std::string& text) { return Bytes::EscapeControls(text); }

// Escapes the message before WrongUse prints it, and returns whatever exit code WrongUse gives.
int UsageError(Context& context, const std::string& message) {
  return Tools::WrongUse(context.console, Shown(message));
}

// Always kFailed, whatever the message.
int Failure(Context& context, const std::string& message) {
  context.console.Message(Shown(message));
  return CSetupRecordTool::kFailed;
}

// A success message (left out with -q).
void Done(Context& context, const std::string& text) {
  if (!context.quiet) context.console.Out(text);
}

// Describes why a file cannot be rewritten without losing bytes; empty when it can.
std::string Damage(const RecordLayout::ParsedFile& parsed) {
  // Checks in order: a well-formed file gives an empty text; no count means the file is shorter
  // than its count field; fewer complete records than counted, for example a count of 3 with 2
  // records, gives the second message.
  const std::uint64_t size = parsed.m_Size;
  if (parsed.m_WellFormed) return std::string();
  if (!parsed.m_HasCount) {
    return "the file has " + std::to_string(size) + " bytes, too few for its record count";
  }
  const std::uint64_t expected = RecordLayout::FileSizeFor(parsed.m_Count);
  if (parsed.m_Records.size() < parsed.m_Count) {
    return "the count says " + std::to_string(parsed.m_Count) + " records, but the file holds " +
           std::to_string(parsed.m_Records.size()) + " complete records";
  }
  // Reached only when every counted record is present, so the text relies on size being larger
  // than expected.
  return "the file has " + std::to_string(size - expected) +
         " bytes after its last counted record";
}

bool IsHidden(const std::string& path) {
  // A path whose attributes cannot be read counts as not hidden.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

std::string FlagText(bool flag) { return flag ? "1" : "0"; }

// Prints the parsed records even from a damaged file and reports the damage only afterwards, so
// exit code 1 still comes with the records the setup reads.
int List(Context& context) {
  RecordLayout::ParsedFile parsed;
  std::string problem;
  switch (CSetupRecordFile::Load(context.path, parsed, problem)) {
    case CSetupRecordFile::LoadResult::Missing:
      return Failure(context, context.path + ": no record file (nothing is recorded for this user yet; "
                                            "'recordtool add' creates it)");
    case CSetupRecordFile::LoadResult::Failed:
      return Failure(context, problem);
    case CSetupRecordFile::LoadResult::Loaded:
      break;
  }
  std::string out;
  out += "Record file: " + Shown(context.path) + "\n";
  out += "Records: " + std::to_string(parsed.m_Records.size()) + "\n";
  size_t index = 0;
  for (const SetupRecord& record : parsed.m_Records) {
    // Numbered from 1, the same numbers Add reports as position + 1.
    ++index;
    out += "\n[" + std::to_string(index) + "] " +
           (CSetupRecordFile::IsLive(record) ? "live" : "not live (check path not found)") + "\n";
    out += "  name:    " + Shown(record.m_AppName) + "\n";
    out += "  folder:  " + Shown(record.m_InstallDirectory) + "\n";
    out += "  check:   " + Shown(record.m_CheckPath) + "\n";
    out += "  program: " + Shown(record.m_ExecutePath) + "\n";
    out += "  flag:    " + FlagText(record.m_Flag) + "\n";
  }
  context.console.Out(out);
  const std::string damage = Damage(parsed);
  if (!damage.empty()) {
    return Failure(context, context.path + ": damaged (" + damage +
                                "); the records above are those the setup still reads. To repair it, keep a copy "
                                "of the file, delete it and add the records again with 'recordtool add' (add, "
                                "replace and remove leave a damaged file as it is)");
  }
  return CSetupRecordTool::kOk;
}

// Loads the file for a change. Returns kOk with the records (none when the file is missing), or
// the exit code of the failure.
int LoadForChange(Context& context, std::vector<SetupRecord>& records, bool& exists) {
  RecordLayout::ParsedFile parsed;
  std::string problem;
  switch (CSetupRecordFile::Load(context.path, parsed, problem)) {
    case CSetupRecordFile::LoadResult::Missing:
      exists = false;
      records.clear();
      return CSetupRecordTool::kOk;
    case CSetupRecordFile::LoadResult::Failed:
      return Failure(context, problem);
    case CSetupRecordFile::LoadResult::Loaded:
      break;
  }
  const std::string damage = Damage(parsed);
  if (!damage.empty()) {
    return Failure(context, "the record file is damaged (" + damage +
                                "); it is left unchanged: " + context.path);
  }
  exists = true;
  // Moved, since parsed is no longer needed.
  records = std::move(parsed.m_Records);
  return CSetupRecordTool::kOk;
}

int SaveChange(Context& context, const std::vector<SetupRecord>& records, bool exists) {
  // The default file is always saved hidden; a --file path keeps the hidden attribute it already
  // had, and a file that did not exist before is saved not hidden.
  const bool hidden = context.defaultPath || (exists && IsHidden(context.path));
  std::string problem;
  if (!CSetupRecordFile::Save(context.path, records, hidden, problem)) {
    return Failure(context, problem);
  }
  return CSetupRecordTool::kOk;
}

// Whether `path` is a full Windows path: "C:\..." or "\\server\share...".
bool IsFullPath(const std::string& path) {
  // A letter, a colon and a slash or backslash: "C:\Game" passes, "C:" and "C:Game" do not. The
  // UNC form needs two leading separators and at least one more byte.
  const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  const bool unc = path.size() > 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
  return drive || unc;
}

// Adds a record, or with `replace` puts it in the place of the records of its name.
int Add(Context& context, const std::vector<std::string>& operands, bool replace) {
  // kTool guarantees 3 to 5 operands, so the first three indexes always exist.
  SetupRecord record;
  record.m_AppName = operands[0];
  record.m_InstallDirectory = operands[1];
  record.m_CheckPath = operands[2];
  if (operands.size() > 3) record.m_ExecutePath = operands[3];
  if (operands.size() > 4) {
    // Only the exact texts "0" and "1" pass; "01" or "true" is wrong use.
    if (operands[4] != "0" && operands[4] != "1") {
      return UsageError(context, "FLAG must be 0 or 1, not '" + operands[4] + "'");
    }
    record.m_Flag = operands[4] == "1";
  }
  if (record.m_AppName.empty()) return UsageError(context, "NAME must not be empty");
  static const char* const kFieldNames[] = {"NAME", "FOLDER", "CHECK-PATH", "PROGRAM"};
  // FLAG is left out of these checks; i < operands.size() skips PROGRAM when it was not given.
  // Length is tested before code page 932, and the first bad field ends the run.
  for (size_t i = 0; i < 4 && i < operands.size(); ++i) {
    if (RecordLayout::CheckText(operands[i]) == RecordLayout::TextProblem::TooLong) {
      return UsageError(context, std::string(kFieldNames[i]) + " is " +
                                     std::to_string(operands[i].size()) +
                                     " bytes long; a record field holds at most " +
                                     std::to_string(RecordLayout::kMaxTextLength) + " bytes");
    }
    if (!Tools::IsCp932Text(operands[i])) {
      return UsageError(context, std::string(kFieldNames[i]) + " '" + operands[i] +
                                     "' is not code page 932 text; the setup could not read it");
    }
  }
  // Only FOLDER and CHECK-PATH must be full paths; PROGRAM is taken as given.
  for (size_t i = 1; i < 3; ++i) {
    if (!IsFullPath(operands[i])) {
      return UsageError(context, std::string(kFieldNames[i]) + " '" + operands[i] +
                                     "' is not a full path (C:\\... or \\\\server\\share\\...); the setup "
                                     "resolves no relative path");
    }
  }

  // The folder is made before the lock is taken, for the default file only; a --file path must
  // already have its folder.
  if (context.defaultPath) {
    // Where the setup keeps the file, made the way the setup makes it.
    const std::string folder = CSetupRecordFile::DefaultFolder();
    Setup::CreateDirectoryTree(folder);
    CSetupRecordFile::AddHiddenAttribute(folder);
  }
  // Held through load, edit and save, so that no other change can come in between the read and the
  // rewrite.
  CSetupRecordFile::ChangeLock lock(context.path);
  if (!lock.Held()) return Failure(context, context.path + ": another program keeps changing it");
  std::vector<SetupRecord> records;
  bool exists = false;
  if (const int code = LoadForChange(context, records, exists); code != CSetupRecordTool::kOk) {
    return code;
  }
  bool shadowed = false;
  size_t replaced = 0;
  size_t position = records.size();
  // Records of the name are dropped, and position notes where the first of them would stand among
  // the kept ones: replacing X in A,X,B,X keeps A,B with position 1 and gives A,X',B.
  if (replace) {
    std::vector<SetupRecord> kept;
    for (SetupRecord& earlier : records) {
      if (earlier.m_AppName == record.m_AppName) {
        if (replaced++ == 0) position = kept.size();
      } else {
        kept.push_back(std::move(earlier));
      }
    }
    records = std::move(kept);
    // With no record of the name the new one goes at the end, as with add.
    if (replaced == 0) position = records.size();
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(position), record);
  } else {
    // Only a live earlier record shadows the new one, since the setup passes over records that are
    // not live and takes the first live record of a name.
    for (const SetupRecord& earlier : records) {
      if (earlier.m_AppName == record.m_AppName && CSetupRecordFile::IsLive(earlier)) shadowed = true;
    }
    records.push_back(record);
  }
  if (const int code = SaveChange(context, records, exists); code != CSetupRecordTool::kOk) {
    return code;
  }
  // The new record's place, numbered from 1 as list shows it.
  const std::string number = std::to_string(position + 1);
  if (replaced > 0) {
    Done(context, "Replaced " + std::to_string(replaced) + " record" + (replaced == 1 ? "" : "s") + " named '" +
                      Shown(record.m_AppName) + "' by record " + number + " in " + Shown(context.path) + "\n");
  } else {
    Done(context, "Added record " + number + " '" + Shown(record.m_AppName) + "' to " + Shown(context.path) + "\n");
  }
  // Printed with Out rather than Done, so it appears even with -q.
  if (shadowed) {
    context.console.Out("Note: an earlier live record of this name comes first; the setup uses that "
                        "one. 'recordtool replace' puts the new one in its place.\n");
  }
  if (context.verbose) {
    context.console.Out("  folder:  " + Shown(record.m_InstallDirectory) + "\n  check:   " + Shown(record.m_CheckPath) +
                        (CSetupRecordFile::IsLive(record) ? " (exists)" : " (not found: the record is not live)") +
                        "\n  program: " + Shown(record.m_ExecutePath) + "\n  flag:    " + FlagText(record.m_Flag) + "\n");
  }
  return CSetupRecordTool::kOk;
}

int Remove(Context& context, const std::vector<std::string>& operands) {
  const std::string& name = operands[0];
  CSetupRecordFile::ChangeLock lock(context.path);
  if (!lock.Held()) return Failure(context, context.path + ": another program keeps changing it");
  std::vector<SetupRecord> records;
  bool exists = false;
  if (const int code = LoadForChange(context, records, exists); code != CSetupRecordTool::kOk) {
    return code;
  }
  std::vector<SetupRecord> kept;
  for (SetupRecord& record : records) {
    if (record.m_AppName != name) kept.push_back(std::move(record));
  }
  const size_t removed = records.size() - kept.size();
  // Nothing matched: the file is not saved, so a missing file stays missing and the run still
  // succeeds.
  if (removed == 0) {
    Done(context, "No record named '" + Shown(name) + "' in " + Shown(context.path) + "; nothing changed.\n");
    return CSetupRecordTool::kOk;
  }
  if (const int code = SaveChange(context, kept, exists); code != CSetupRecordTool::kOk) {
    return code;
  }
  Done(context, "Removed " + std::to_string(removed) + " record" + (removed == 1 ? "" : "s") + " named '" +
                    Shown(name) + "' from " + Shown(context.path) + "\n");
  return CSetupRecordTool::kOk;
}

}  // namespace

// Built once by running the parser on --help into a captured console and keeping its standard
// output; the static string keeps the returned pointer valid.
const char* CSetupRecordTool::Usage() {
  static const std::string text = [] {
    Tools::CapturedConsole console("recordtool");
    Tools::ParsedCommandLine parsed;
    Tools::ParseCommandLine(kTool, {"--help"}, console, parsed);
    return console.out;
  }();
  return text.c_str();
}

// Collects what the run prints and appends it to out and err, leaving their earlier contents in
// place.
int CSetupRecordTool::Run(const std::vector<std::string>& args, std::string& out, std::string& err) {
  Tools::CapturedConsole console("recordtool");
  const int code = Run(args, console);
  out += console.out;
  err += console.err;
  return code;
}

int CSetupRecordTool::Run(const std::vector<std::string>& args, Tools::ToolConsole& console) {
  // "/?" is handled here only when it is the sole argument.
  if (args.size() == 1 && args[0] == "/?") {
    console.Out(Usage());
    return kOk;
  }
  Tools::ParsedCommandLine parsed;
  // A code of 0 or more means the parser has finished the run itself and that code is the exit
  // code; below zero a command is to be run.
  if (const int code = Tools::ParseCommandLine(kTool, args, console, parsed); code >= 0) return code;
  Context context{parsed.Value("file"), !parsed.Has("file"), console, parsed.quiet, parsed.verbose};
  // --file given with an empty value is wrong use rather than a fall back to the default file.
  if (parsed.Has("file") && context.path.empty()) return UsageError(context, "--file needs a PATH");
  if (context.defaultPath) context.path = CSetupRecordFile::DefaultPath();
  if (parsed.command == "list") return List(context);
  if (parsed.command == "add") return Add(context, parsed.operands, parsed.Has("replace"));
  if (parsed.command == "replace") return Add(context, parsed.operands, true);
  // After the parser has checked the command against kTool's four, anything left here is remove.
  return Remove(context, parsed.operands);
}

}  // namespace Marrowstone::Base::Auxiliary
