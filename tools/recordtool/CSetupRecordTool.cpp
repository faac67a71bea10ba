#include "tools/recordtool/CSetupRecordTool.h"

#include <cstdint>
#include <cstdio>

#include "setup/Records/CSetupRecordFile.h"
#include "setup/Records/SetupRecord.h"
#include "Base/Thread/CMutex.h"
#include "Platform/Win32.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Base::Auxiliary {

namespace {

namespace Setup = Marrowstone::Setup;

const char kUsageText[] =
    "Usage:\n"
    "  recordtool [--file PATH] list\n"
    "  recordtool [--file PATH] add NAME FOLDER CHECK-PATH [PROGRAM [FLAG]]\n"
    "  recordtool [--file PATH] remove NAME\n"
    "  recordtool --help\n"
    "\n"
    "Lists, adds and removes the installation records that the setup reads.\n"
    "\n"
    "  list     shows every record in file order: name, folder, check path, program, flag,\n"
    "           and whether the record is live (its check path exists; the setup ignores\n"
    "           records that are not live). Damage in the file is reported.\n"
    "  add      appends a record. FOLDER is the install folder, CHECK-PATH a path that\n"
    "           must exist for the record to count, PROGRAM the recorded program (empty\n"
    "           when left out), FLAG 0 or 1 (0 when left out). Each text may have at\n"
    "           most 259 bytes. The setup takes the first live record of a name, so to\n"
    "           change a record remove it and add it again.\n"
    "  remove   removes every record whose name is NAME (exact bytes, case-sensitive).\n"
    "\n"
    "  --file PATH  works on PATH instead of the user's record file\n"
    "               (application data\\Tamber\\SetupInformation\\Information.reg).\n"
    "\n"
    "The file is replaced as a whole: the new contents are written beside it and then\n"
    "moved over it, so it is never left half-written. A damaged file is not changed.\n"
    "Texts are Shift-JIS bytes, passed and printed unchanged.\n"
    "\n"
    "Exit codes: 0 done, 1 failed, 2 usage error.\n";

// Arguments and the results of one run.
struct Context {
  std::string path;
  bool defaultPath = true;
  std::string& out;
  std::string& err;
};

int UsageError(Context& context, const std::string& message) {
  context.err += "recordtool: " + message + "\nTry 'recordtool --help'.\n";
  return CSetupRecordTool::kUsage;
}

int Failure(Context& context, const std::string& message) {
  context.err += "recordtool: " + message + "\n";
  return CSetupRecordTool::kFailed;
}

// Describes why a file cannot be rewritten without losing bytes; empty when it can.
std::string Damage(const RecordLayout::ParsedFile& parsed) {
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
  return "the file has " + std::to_string(size - expected) +
         " bytes after its last counted record";
}

// Serialises the read-modify-write of one record file among the programs that use this tool's
// logic, so that two installers adding records at once do not lose one another's record.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    // A named mutex per file; names cannot hold backslashes, so the upper-cased full path is
    // hashed (FNV-1a).
    const std::string key = Setup::ToUpperAscii(Setup::GetFullPath(path));
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : key) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "MarrowstoneRecordFile.%016llx",
                  static_cast<unsigned long long>(hash));
    const int created = m_Mutex.Create(name);
    if (created == 1) {
      m_Held = true;
    } else if (created == 2) {
      const DWORD result = m_Mutex.Wait(kTimeout);
      m_Held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    }
  }
  bool Held() const { return m_Held; }

 private:
  static constexpr DWORD kTimeout = 30000;
  Thread::CMutex m_Mutex;
  bool m_Held = false;
};

bool IsHidden(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

std::string FlagText(bool flag) { return flag ? "1" : "0"; }

int List(Context& context) {
  RecordLayout::ParsedFile parsed;
  std::string problem;
  switch (CSetupRecordFile::Load(context.path, parsed, problem)) {
    case CSetupRecordFile::LoadResult::Missing:
      context.out += "Record file: " + context.path + "\nNo record file: no records.\n";
      return CSetupRecordTool::kOk;
    case CSetupRecordFile::LoadResult::Failed:
      return Failure(context, problem);
    case CSetupRecordFile::LoadResult::Loaded:
      break;
  }
  std::string& out = context.out;
  out += "Record file: " + context.path + "\n";
  out += "Records: " + std::to_string(parsed.m_Records.size()) + "\n";
  size_t index = 0;
  for (const SetupRecord& record : parsed.m_Records) {
    ++index;
    out += "\n[" + std::to_string(index) + "] " +
           (CSetupRecordFile::IsLive(record) ? "live" : "not live (check path not found)") + "\n";
    out += "  name:    " + record.m_AppName + "\n";
    out += "  folder:  " + record.m_InstallDirectory + "\n";
    out += "  check:   " + record.m_CheckPath + "\n";
    out += "  program: " + record.m_ExecutePath + "\n";
    out += "  flag:    " + FlagText(record.m_Flag) + "\n";
  }
  const std::string damage = Damage(parsed);
  if (!damage.empty()) out += "\nWarning: the file is damaged: " + damage + ".\n";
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
  records = std::move(parsed.m_Records);
  return CSetupRecordTool::kOk;
}

int SaveChange(Context& context, const std::vector<SetupRecord>& records, bool exists) {
  const bool hidden = context.defaultPath || (exists && IsHidden(context.path));
  std::string problem;
  if (!CSetupRecordFile::Save(context.path, records, hidden, problem)) {
    return Failure(context, problem);
  }
  return CSetupRecordTool::kOk;
}

int Add(Context& context, const std::vector<std::string>& operands) {
  if (operands.size() < 3 || operands.size() > 5) {
    return UsageError(context, "add takes NAME FOLDER CHECK-PATH [PROGRAM [FLAG]]");
  }
  SetupRecord record;
  record.m_AppName = operands[0];
  record.m_InstallDirectory = operands[1];
  record.m_CheckPath = operands[2];
  if (operands.size() > 3) record.m_ExecutePath = operands[3];
  if (operands.size() > 4) {
    if (operands[4] != "0" && operands[4] != "1") {
      return UsageError(context, "FLAG must be 0 or 1, not '" + operands[4] + "'");
    }
    record.m_Flag = operands[4] == "1";
  }
  if (record.m_AppName.empty()) return UsageError(context, "NAME must not be empty");
  static const char* const kFieldNames[] = {"NAME", "FOLDER", "CHECK-PATH", "PROGRAM"};
  for (size_t i = 0; i < 4 && i < operands.size(); ++i) {
    if (RecordLayout::CheckText(operands[i]) == RecordLayout::TextProblem::TooLong) {
      return UsageError(context, std::string(kFieldNames[i]) + " is " +
                                     std::to_string(operands[i].size()) +
                                     " bytes long; a record field holds at most " +
                                     std::to_string(RecordLayout::kMaxTextLength) + " bytes");
    }
  }

  if (context.defaultPath) {
    // Where the setup keeps the file, made the way the setup makes it.
    const std::string folder = CSetupRecordFile::DefaultFolder();
    Setup::CreateDirectoryTree(folder);
    CSetupRecordFile::AddHiddenAttribute(folder);
  }
  FileLock lock(context.path);
  if (!lock.Held()) return Failure(context, "another program keeps changing " + context.path);
  std::vector<SetupRecord> records;
  bool exists = false;
  if (const int code = LoadForChange(context, records, exists); code != CSetupRecordTool::kOk) {
    return code;
  }
  bool shadowed = false;
  for (const SetupRecord& earlier : records) {
    if (earlier.m_AppName == record.m_AppName && CSetupRecordFile::IsLive(earlier)) shadowed = true;
  }
  records.push_back(record);
  if (const int code = SaveChange(context, records, exists); code != CSetupRecordTool::kOk) {
    return code;
  }
  context.out += "Added record " + std::to_string(records.size()) + " '" + record.m_AppName +
                 "' to " + context.path + "\n";
  if (shadowed) {
    context.out += "Note: an earlier live record of this name comes first; the setup uses that "
                   "one. Remove it to make this one count.\n";
  }
  return CSetupRecordTool::kOk;
}

int Remove(Context& context, const std::vector<std::string>& operands) {
  if (operands.size() != 1) return UsageError(context, "remove takes NAME");
  const std::string& name = operands[0];
  FileLock lock(context.path);
  if (!lock.Held()) return Failure(context, "another program keeps changing " + context.path);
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
  if (removed == 0) {
    context.out += "No record named '" + name + "' in " + context.path + "; nothing changed.\n";
    return CSetupRecordTool::kOk;
  }
  if (const int code = SaveChange(context, kept, exists); code != CSetupRecordTool::kOk) {
    return code;
  }
  context.out += "Removed " + std::to_string(removed) + " record" + (removed == 1 ? "" : "s") +
                 " named '" + name + "' from " + context.path + "\n";
  return CSetupRecordTool::kOk;
}

}  // namespace

const char* CSetupRecordTool::Usage() { return kUsageText; }

int CSetupRecordTool::Run(const std::vector<std::string>& args, std::string& out,
                          std::string& err) {
  Context context{std::string(), true, out, err};
  size_t next = 0;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "/?")) {
    out += kUsageText;
    return kOk;
  }
  while (next < args.size() && args[next].size() > 1 && args[next][0] == '-') {
    if (args[next] == "--file") {
      if (next + 1 >= args.size()) return UsageError(context, "--file needs a PATH");
      if (args[next + 1].empty()) return UsageError(context, "--file needs a PATH");
      context.path = args[next + 1];
      context.defaultPath = false;
      next += 2;
    } else if (args[next] == "--help" || args[next] == "-h") {
      out += kUsageText;
      return kOk;
    } else {
      return UsageError(context, "unknown option '" + args[next] + "'");
    }
  }
  if (next >= args.size()) return UsageError(context, "no command given");
  const std::string command = args[next++];
  const std::vector<std::string> operands(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  if (context.defaultPath) context.path = CSetupRecordFile::DefaultPath();

  if (command == "list") {
    if (!operands.empty()) return UsageError(context, "list takes no arguments");
    return List(context);
  }
  if (command == "add") return Add(context, operands);
  if (command == "remove") return Remove(context, operands);
  return UsageError(context, "unknown command '" + command + "'");
}

}  // namespace Marrowstone::Base::Auxiliary
