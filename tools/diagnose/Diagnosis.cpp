/*
 * Replays, without changing anything on disk, what the setup would find and decide when started
 * from a given folder. Diagnose makes that folder current, reads the settings script, probes the
 * setup's and the game's mutexes, and loads the record file into memory. It then traces the
 * target's record lookup, checks the install location, and decides each edition and a final
 * verdict. Every step appends readable problems to the one Diagnosis it fills. The steps must run
 * in that order, because later ones read the state, installer, records and required size that
 * earlier ones stored.
 */
#include "tools/diagnose/Diagnosis.h"

#include <algorithm>

#include "Base/AppFrame/CInitializerScript.h"
#include "Base/AppFrame/CSingleApp.h"
#include "Base/File/CFile.h"
#include "Base/File/CZipArchiveFile.h"
#include "Platform/Win32.h"
#include "System/SystemQueries.h"
#include "Texts/DiagnoseTexts.h"
#include "Texts/DialogTexts.h"
#include "Texts/FlowTexts.h"
#include "setup/RequiredSize.h"
#include "setup/Records/CSetupRecordFile.h"
#include "tools/diagnose/TargetText.h"

namespace Marrowstone::Tools::Diagnose {

namespace FlowTexts = Setup::FlowTexts;
namespace DialogTexts = Setup::DialogTexts;

namespace {

using Base::Auxiliary::CSetupRecordFile;
using Base::Auxiliary::RecordMatch;
using Base::Auxiliary::SetupRecord;
namespace RecordLayout = Base::Auxiliary::RecordLayout;

// Relative on purpose: it resolves against the current folder that Diagnose sets to the setup
// folder.
constexpr const char* kSettingsFile = "cfg\\init.ini";

// The keys in the order the setup reads them.
const char* const kKeys[] = {
    FlowTexts::KEY_APP_NAME,      FlowTexts::KEY_DISK_DIRECTORY,
    FlowTexts::KEY_GAME_EXECUTE,  FlowTexts::KEY_GAME_UNINSTALL,
    FlowTexts::KEY_DIALOG_BITMAP, FlowTexts::KEY_CAPTION,
    FlowTexts::KEY_MESSAGE01,     FlowTexts::KEY_MESSAGE02,
    FlowTexts::KEY_MESSAGE03,     FlowTexts::KEY_MESSAGE04,
    FlowTexts::KEY_INSTALL_EXECUTE};

std::string Number(std::uint64_t value) { return std::to_string(value); }

// Closes only a valid handle. Both null and INVALID_HANDLE_VALUE count as invalid, because
// OpenMutexA signals failure with null and CreateFileA with INVALID_HANDLE_VALUE.
class Handle {
 public:
  explicit Handle(HANDLE handle) : m_Handle(handle) {}
  ~Handle() {
    if (Valid()) CloseHandle(m_Handle);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return m_Handle != nullptr && m_Handle != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return m_Handle; }

 private:
  HANDLE m_Handle;
};

// Whether a named mutex exists, by opening it: never creates it, never waits on it.
MutexProbe ProbeMutex(const std::string& name) {
  MutexProbe probe;
  probe.name = name;
  if (name.empty()) {
    probe.state = MutexState::Unnamed;
    return probe;
  }
  // Cleared first so that the GetLastError below reflects only this open.
  SetLastError(ERROR_SUCCESS);
  Handle mutex(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()));
  if (mutex.Valid()) {
    probe.state = MutexState::Exists;
    return probe;
  }
  const DWORD error = GetLastError();
  // Only "not found" proves the mutex is absent; any other error is kept as Unusable with its
  // code.
  if (error == ERROR_FILE_NOT_FOUND) {
    probe.state = MutexState::Free;
  } else if (error == ERROR_ACCESS_DENIED) {
    probe.state = MutexState::Exists;  // there, but another user's
    probe.error = error;
  } else {
    probe.state = MutexState::Unusable;
    probe.error = error;
  }
  return probe;
}

// A missing or unreachable path is neither a file nor a folder, so both IsFile and IsFolder return
// false for it.
bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ReadSettings(Diagnosis& d, const Base::AppFrame::CInitializerScript& script) {
  d.settingsPath = Setup::GetFullPath(kSettingsFile);
  Base::File::CFile file;
  // Only a Load result of 1 counts as loaded; the source and size are read before Close because
  // both come from the open file.
  d.settingsLoaded = file.Load(kSettingsFile) == 1;
  d.settingsSource = file.Source();
  if (d.settingsLoaded && d.settingsSource == Base::File::FileSource::Archive) {
    std::string member;
    // For a settings file found inside an archive, keeps the archive's own path; the member name
    // is dropped.
    Base::File::CZipArchiveFile::SplitArchivePath(d.settingsPath, d.settingsArchive, member);
  }
  const bool empty = d.settingsLoaded && file.GetSize() == 0;
  file.Close();

  bool any = false;
  for (const char* key : kKeys) {
    SettingValue setting;
    setting.key = key;
    setting.present = script.HasKey(key);
    setting.value = script.GetValue(key);
    // A key counts as present even with an empty value, so a file holding only blank keys does not
    // trigger SETTINGS_NO_KEYS.
    any = any || setting.present;
    d.settings.push_back(setting);
  }
  const std::string& file_ = d.settingsPath;
  // At most one settings problem is reported, in the order unloaded, empty, no keys. An unloaded
  // path that still exists as a file or folder is called unreadable rather than missing.
  if (!d.settingsLoaded) {
    d.problems.push_back(file_ + (IsFile(file_) || IsFolder(file_) ? DiagnoseTexts::SETTINGS_UNREADABLE
                                                                    : DiagnoseTexts::SETTINGS_MISSING));
  } else if (empty) {
    d.problems.push_back(file_ + DiagnoseTexts::SETTINGS_EMPTY);
  } else if (!any) {
    d.problems.push_back(file_ + DiagnoseTexts::SETTINGS_NO_KEYS);
  }
}

// Linear search over the collected settings; an absent key and a present but empty one both give
// "".
std::string SettingOf(const Diagnosis& d, const char* key) {
  for (const SettingValue& s : d.settings) {
    if (std::string(s.key) == key) return s.value;
  }
  return std::string();
}

// Values the setup keeps in MAX_PATH fields: one that does not fit is left empty there.
void CheckSettingValues(Diagnosis& d) {
  struct Field {
    const char* key;
    const Setup::StateText& field;
    std::string expected;
  };
  const Field fields[] = {
      {FlowTexts::KEY_APP_NAME, d.state.m_TargetName, SettingOf(d, FlowTexts::KEY_APP_NAME)},
      {FlowTexts::KEY_DISK_DIRECTORY, d.state.m_DiskDirectory,
       SettingOf(d, FlowTexts::KEY_DISK_DIRECTORY)},
      {FlowTexts::KEY_GAME_EXECUTE, d.state.m_GameExecute, SettingOf(d, FlowTexts::KEY_GAME_EXECUTE)},
      {FlowTexts::KEY_GAME_UNINSTALL, d.state.m_GameUninstall,
       SettingOf(d, FlowTexts::KEY_GAME_UNINSTALL)},
      {FlowTexts::KEY_DIALOG_BITMAP, d.state.m_DialogBitmap,
       SettingOf(d, FlowTexts::KEY_DIALOG_BITMAP)},
  };
  // A value the script holds but the state field lacks was dropped for its length. For example, a
  // 300-character value left empty in the state is reported with 300.
  for (const Field& f : fields) {
    if (!f.expected.empty() && f.field.empty()) {
      d.problems.push_back(d.settingsPath + ": " + f.key + DiagnoseTexts::VALUE_TOO_LONG_1 +
                           Number(f.expected.size()) + DiagnoseTexts::VALUE_TOO_LONG_2);
    }
  }
  if (SettingOf(d, FlowTexts::KEY_APP_NAME).empty()) {
    d.problems.push_back(d.settingsPath + ": " + FlowTexts::KEY_APP_NAME + DiagnoseTexts::APP_NAME_EMPTY);
  }
  const std::string installExecute = SettingOf(d, FlowTexts::KEY_INSTALL_EXECUTE);
  // Only the first of these installer problems applies. The order is: no setting, a setting that
  // yielded no installer path, a folder in its place, then a missing file.
  if (installExecute.empty()) {
    d.problems.push_back(d.settingsPath + ": " + FlowTexts::KEY_INSTALL_EXECUTE +
                         DiagnoseTexts::INSTALLER_EMPTY);
  } else if (d.installer.empty()) {
    d.problems.push_back(d.settingsPath + ": " + FlowTexts::KEY_INSTALL_EXECUTE +
                         DiagnoseTexts::INSTALLER_TOO_LONG);
  } else if (IsFolder(d.installer)) {
    d.problems.push_back(d.installer + DiagnoseTexts::INSTALLER_FOLDER);
  } else if (!d.installerPresent) {
    d.problems.push_back(d.installer + DiagnoseTexts::INSTALLER_MISSING);
  }
  const std::string disk = d.state.m_DiskDirectory.str();
  // An empty disk directory is left unchecked; only a named one that is not a folder is reported.
  if (!disk.empty() && !IsFolder(disk)) {
    d.problems.push_back(disk + DiagnoseTexts::DISK_NOT_FOLDER);
  }
}

void ReadRecordFile(Diagnosis& d) {
  d.recordPath = CSetupRecordFile::DefaultPath();
  const DWORD attributes = GetFileAttributesA(d.recordPath.c_str());
  // Other attribute errors fall through to the open below, which then decides the state from its
  // own error.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      d.recordState = RecordFileState::Missing;
      d.problems.push_back(d.recordPath + DiagnoseTexts::RECORDS_MISSING);
      return;
    }
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    d.recordState = RecordFileState::Folder;
    d.problems.push_back(d.recordPath + DiagnoseTexts::RECORDS_FOLDER);
    return;
  }
  // Reading only, and sharing everything, so that nothing another program does is held up.
  Handle file(CreateFileA(d.recordPath.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A sharing or lock violation means Locked, not found means Missing, and anything else is
  // Unreadable with the error described.
  if (!file.Valid()) {
    d.recordError = GetLastError();
    if (d.recordError == ERROR_SHARING_VIOLATION || d.recordError == ERROR_LOCK_VIOLATION) {
      d.recordState = RecordFileState::Locked;
      d.problems.push_back(d.recordPath + DiagnoseTexts::RECORDS_LOCKED);
    } else if (d.recordError == ERROR_FILE_NOT_FOUND || d.recordError == ERROR_PATH_NOT_FOUND) {
      d.recordState = RecordFileState::Missing;
      d.problems.push_back(d.recordPath + DiagnoseTexts::RECORDS_MISSING);
    } else {
      d.recordState = RecordFileState::Unreadable;
      d.problems.push_back(d.recordPath + DiagnoseTexts::RECORDS_UNREADABLE +
                           CSetupRecordFile::DescribeError(d.recordError));
    }
    return;
  }
  DWORD high = 0;
  SetLastError(ERROR_SUCCESS);
  const DWORD low = GetFileSize(file.Get(), &high);
  // INVALID_FILE_SIZE can also be a genuine low half of the size, so it is an error only when the
  // cleared last error was set by the call.
  if ((low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)) {
    d.recordState = RecordFileState::Unreadable;
    d.recordError = GetLastError();
    d.problems.push_back(d.recordPath + DiagnoseTexts::RECORDS_UNREADABLE +
                         CSetupRecordFile::DescribeError(d.recordError));
    return;
  }
  // The full 64-bit size from both halves, compared below with what was actually read.
  d.recordSize = (static_cast<std::uint64_t>(high) << 32) | low;
  // Never more than the records a count can describe, read in pieces.
  const std::uint64_t limit = RecordLayout::FileSizeFor(0xFFFFFFFFu) < CSetupRecordFile::kMaxFileSize
                                  ? RecordLayout::FileSizeFor(0xFFFFFFFFu)
                                  : CSetupRecordFile::kMaxFileSize;
  std::string bytes;
  char buffer[64 * 1024];
  // Reads in buffer-sized pieces until the limit or end of file (a zero-byte read). Anything past
  // the limit stays unread and shows up as the too-large damage.
  while (bytes.size() < limit) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(sizeof buffer, limit - bytes.size()));
    if (!ReadFile(file.Get(), buffer, want, &got, nullptr)) {
      d.recordState = RecordFileState::Unreadable;
      d.recordError = GetLastError();
      d.problems.push_back(d.recordPath + DiagnoseTexts::RECORDS_UNREADABLE +
                           CSetupRecordFile::DescribeError(d.recordError));
      return;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  d.recordState = RecordFileState::Readable;
  const RecordLayout::ParsedFile parsed = RecordLayout::ParseFile(bytes);
  d.recordHasCount = parsed.m_HasCount;
  d.recordCount = parsed.m_Count;
  for (std::size_t i = 0; i < parsed.m_Records.size(); ++i) {
    RecordLine line;
    // Indexes are 1-based for the report; LookupTrace positions stay 0-based.
    line.index = static_cast<std::uint32_t>(i + 1);
    line.record = parsed.m_Records[i];
    line.live = CSetupRecordFile::IsLive(line.record);
    d.records.push_back(line);
  }
  // Damage, as the setup reads around it: it never believes a count beyond the whole records.
  if (d.recordSize > bytes.size()) {
    d.recordDamage.push_back(DiagnoseTexts::DAMAGE_TOO_LARGE_1 + Number(d.recordSize) +
                             DiagnoseTexts::DAMAGE_TOO_LARGE_2 + Number(bytes.size()) +
                             DiagnoseTexts::DAMAGE_TOO_LARGE_3);
  }
  if (bytes.size() > 0 && !parsed.m_HasCount) {
    d.recordDamage.push_back(DiagnoseTexts::DAMAGE_NO_COUNT_1 + Number(bytes.size()) +
                             DiagnoseTexts::DAMAGE_NO_COUNT_2);
  } else if (parsed.m_HasCount && parsed.m_Records.size() < parsed.m_Count) {
    d.recordDamage.push_back(DiagnoseTexts::DAMAGE_SHORT_1 + Number(parsed.m_Count) +
                             DiagnoseTexts::DAMAGE_SHORT_2 + Number(parsed.m_Records.size()) +
                             DiagnoseTexts::DAMAGE_SHORT_3);
  } else if (parsed.m_HasCount && bytes.size() > RecordLayout::FileSizeFor(parsed.m_Count)) {
    d.recordDamage.push_back(Number(bytes.size() - RecordLayout::FileSizeFor(parsed.m_Count)) +
                             DiagnoseTexts::DAMAGE_TRAILING);
  }
  // Each damage also becomes a problem, prefixed with the record file's path.
  for (const std::string& damage : d.recordDamage) d.problems.push_back(d.recordPath + ": " + damage);
}

// The lookup as CSetupHelper2::FindRecord makes it, on the records as read (none when the file
// could not be read, as the setup then finds nothing either).
bool FindIn(const Diagnosis& d, const std::string& name, SetupRecord& record) {
  // The first Taken record in file order wins, and later ones are never looked at.
  for (const RecordLine& line : d.records) {
    if (Base::Auxiliary::MatchRecord(line.record, name) == RecordMatch::Taken) {
      record = line.record;
      return true;
    }
  }
  return false;
}

LookupTrace Trace(const Diagnosis& d, const std::string& name) {
  LookupTrace trace;
  trace.name = name;
  for (std::size_t i = 0; i < d.records.size(); ++i) {
    // Records for other names are skipped. Before a Taken match, any other match counts as passed
    // over; after it, every match is not reached. For example, matches dead, taken, taken give
    // passedOver {0}, taken 1 and notReached {2}.
    const RecordMatch match = Base::Auxiliary::MatchRecord(d.records[i].record, name);
    if (match == RecordMatch::OtherName) continue;
    if (trace.taken >= 0) {
      trace.notReached.push_back(static_cast<int>(i));
    } else if (match == RecordMatch::Taken) {
      trace.taken = static_cast<int>(i);
    } else {
      trace.passedOver.push_back(static_cast<int>(i));
    }
  }
  return trace;
}

// " (record 2 passed over: check path C:\x missing)" for each dead record of a trace.
std::string PassedOverText(const Diagnosis& d, const LookupTrace& trace) {
  std::string text;
  for (int i : trace.passedOver) {
    // d.records[i] is safe here because trace indices come from the same d.records; the index
    // printed is the 1-based one.
    text += DiagnoseTexts::PASSED_OVER_1 + Number(d.records[i].index) + DiagnoseTexts::PASSED_OVER_2 +
            d.records[i].record.m_CheckPath + DiagnoseTexts::PASSED_OVER_3;
  }
  return text;
}

void DecideEditions(Diagnosis& d) {
  const auto find = [&d](const std::string& name, SetupRecord& record) {
    return FindIn(d, name, record);
  };
  const struct {
    const char* edition;
    const Setup::EditionNames& names;
  } sides[] = {{"high", Setup::HighEditionNames()}, {"low", Setup::LowEditionNames()}};
  for (const auto& side : sides) {
    EditionReport report;
    report.edition = side.edition;
    report.names = side.names;
    report.status = Setup::DecideEditionState(find, side.names);
    SetupRecord record;
    // Both names are traced whatever the state, so that passed-over records of either name end up
    // in the reason.
    const LookupTrace vc = Trace(d, side.names.vcName);
    const LookupTrace plain = Trace(d, side.names.plainName);
    switch (report.status.state) {
      case Setup::EditionState::VcInstalled:
        // The record is looked up again only to name the directory it is installed in.
        FindIn(d, side.names.vcName, record);
        report.reason = DiagnoseTexts::WHY_VC_1 + std::string(side.names.vcName) +
                        DiagnoseTexts::WHY_VC_2 + record.m_InstallDirectory;
        break;
      case Setup::EditionState::AlreadyAdded:
        FindIn(d, side.names.plainName, record);
        report.reason = record.m_InstallDirectory + DialogTexts::VOICE_PACK + DiagnoseTexts::WHY_ADDED;
        break;
      case Setup::EditionState::Available: {
        report.reason = report.status.directory + DiagnoseTexts::WHY_AVAILABLE;
        // A copy of the state with the edition's plain name, found directory and required size, so
        // that d.state itself keeps the main target.
        Setup::SetupState chosen = d.state;
        chosen.m_TargetName.Assign(side.names.plainName);
        chosen.m_TargetDirectory.Assign(report.status.directory);
        chosen.m_RequiredBytes = d.requiredBytes;
        report.commandLine = Setup::MenuCommandLine(d.installer, chosen);
        report.check = Setup::CheckInstallLocation(chosen.m_TargetDirectory.str(), d.requiredBytes);
        // Uses the free space the check measured, or else asks the check's root drive directly.
        report.freeBytes = report.check.freeMeasured ? report.check.freeBytes
                                                     : Setup::GetDiskFreeBytes(report.check.root);
        break;
      }
      case Setup::EditionState::NotInstalled:
        report.reason = DiagnoseTexts::WHY_NOT_INSTALLED;
        break;
    }
    report.reason += PassedOverText(d, vc) + PassedOverText(d, plain);
    d.editions.push_back(report);
  }
}

// The first failing check decides the verdict, and each failure gives exit code 1. An unusable
// game mutex counts as the game running, because a running game cannot be ruled out then; a free
// or unnamed mutex passes.
void Decide(Diagnosis& d) {
  const auto fail = [&d](Verdict verdict, const std::string& text) {
    d.verdict = verdict;
    d.verdictText = text;
    d.exitCode = 1;
  };
  if (d.instanceMutex.state == MutexState::Exists) {
    fail(Verdict::SetupRunning, DiagnoseTexts::VERDICT_SETUP_RUNNING);
  } else if (d.gameMutex.state == MutexState::Exists || d.gameMutex.state == MutexState::Unusable) {
    fail(Verdict::GameRunning,
         (d.gameMutex.state == MutexState::Exists ? DiagnoseTexts::VERDICT_GAME_RUNNING
                                                  : DiagnoseTexts::VERDICT_GAME_MUTEX_UNUSABLE) +
             std::string(FlowTexts::GAME_RUNNING));
  } else if (!d.game.Proceeds()) {
    fail(Verdict::SysPakMissing,
         d.game.sysPak + DiagnoseTexts::VERDICT_SYS_PAK + FlowTexts::NO_OFFICIAL_BONUS);
  } else if (!d.game.found) {
    std::string why;
    switch (d.recordState) {
      case RecordFileState::Readable:
        // With readable records, a lookup that passed over dead records is told apart from one
        // that found no record of the name at all.
        why = d.lookup.passedOver.empty() ? DiagnoseTexts::NO_RECORD_OF_NAME
                                          : DiagnoseTexts::ONLY_DEAD_RECORDS;
        break;
      case RecordFileState::Locked: why = DiagnoseTexts::RECORDS_LOCKED_SHORT; break;
      case RecordFileState::Missing: why = DiagnoseTexts::RECORDS_MISSING_SHORT; break;
      // Folder and Unreadable record files share the unreadable wording.
      default: why = DiagnoseTexts::RECORDS_UNREADABLE_SHORT; break;
    }
    fail(Verdict::NoRecord, DiagnoseTexts::VERDICT_NO_RECORD_1 + d.state.m_TargetName.str() +
                                DiagnoseTexts::VERDICT_NO_RECORD_2 + why);
  } else if (!d.installerPresent) {
    fail(Verdict::InstallerMissing,
         (d.installer.empty() ? std::string(DiagnoseTexts::NO_INSTALLER) : d.installer) +
             DiagnoseTexts::VERDICT_INSTALLER);
  } else if (d.target.check != Setup::LocationCheck::Passed) {
    fail(Verdict::TargetRefused, d.state.m_TargetDirectory.str() + DiagnoseTexts::VERDICT_TARGET +
                                     d.target.message);
  } else {
    d.verdict = Verdict::Ready;
    d.verdictText = DiagnoseTexts::VERDICT_READY + d.state.m_TargetDirectory.str();
    d.exitCode = 0;
  }
}

}  // namespace

bool Diagnose(const Options& options, Diagnosis& d, std::string& problem) {
  // Reset first so that a reused Diagnosis carries over no problems, records or editions.
  d = Diagnosis();
  d.setupFolder = options.setupFolder.empty() ? Setup::GetModuleDirectory()
                                              : Setup::GetFullPath(options.setupFolder);
  d.setupProgram = options.setupProgram.empty() ? SetupProgramName() : options.setupProgram;
  // Returns false only for a folder it cannot use; every later finding is reported inside d and
  // still returns true.
  if (d.setupFolder.empty() || !IsFolder(d.setupFolder)) {
    problem = options.setupFolder + DiagnoseTexts::NOT_A_FOLDER;
    return false;
  }
  // As the setup started from its own folder: the settings and every relative path from there.
  if (!SetCurrentDirectoryA(d.setupFolder.c_str())) {
    problem = d.setupFolder + DiagnoseTexts::CANNOT_ENTER + CSetupRecordFile::DescribeError(GetLastError());
    return false;
  }
  const Base::AppFrame::CInitializerScript script;  // reads cfg\init.ini from the current folder
  ReadSettings(d, script);

  d.instanceMutex = ProbeMutex(Base::AppFrame::CSingleApp::MutexNameFor(
      Setup::CollapseBackslashes(d.setupFolder + "\\" + d.setupProgram)));
  // The game's mutex is named by the application name setting; an empty one is reported as
  // Unnamed.
  d.gameMutex = ProbeMutex(script.GetValue(FlowTexts::KEY_APP_NAME));

  // The state must be filled before CheckSettingValues, which compares its fields with the
  // script's values.
  Setup::ReadSettingsInto(script, d.state);
  d.installer = Setup::InstallerPath(script);
  d.installerPresent = !d.installer.empty() && IsFile(d.installer);
  CheckSettingValues(d);

  ReadRecordFile(d);
  // Traced before the lookup so that Decide can tell dead records from none.
  d.lookup = Trace(d, d.state.m_TargetName.str());
  d.game = Setup::LookUpInstalledGame(
      [&d](const std::string& name, SetupRecord& record) { return FindIn(d, name, record); },
      d.state.m_TargetName.str());
  if (!d.game.Proceeds()) d.problems.push_back(d.game.sysPak + DiagnoseTexts::SYS_PAK_MISSING);

  // The target directory comes from the found game's layout, and it feeds the question line and
  // the location check below.
  d.state.m_TargetDirectory.Assign(d.game.layout.folder);
  d.question = Setup::BuildQuestion(script, d.state.m_TargetName.str());
  d.questionLine = Setup::QuestionCommandLine(d.installer, d.state, d.game.layout.code);
  d.requiredBytes = Setup::RequiredBytesOf(d.state.m_DiskDirectory.str());
  d.state.m_RequiredBytes = d.requiredBytes;
  d.target = Setup::CheckInstallLocation(d.state.m_TargetDirectory.str(), d.requiredBytes);
  // Zero when the check found no root to measure.
  d.targetFreeBytes = d.target.freeMeasured ? d.target.freeBytes
                      : d.target.root.empty() ? 0
                                              : Setup::GetDiskFreeBytes(d.target.root);

  DecideEditions(d);
  Decide(d);
  return true;
}

const char* MutexStateName(MutexState state) {
  // Each name function returns "?" for a value outside its listed cases.
  switch (state) {
    case MutexState::Free: return "free";
    case MutexState::Exists: return "exists";
    case MutexState::Unusable: return "unusable";
    case MutexState::Unnamed: return "unnamed";
  }
  return "?";
}

const char* RecordFileStateName(RecordFileState state) {
  switch (state) {
    case RecordFileState::Readable: return "readable";
    case RecordFileState::Missing: return "missing";
    case RecordFileState::Folder: return "folder";
    case RecordFileState::Locked: return "locked";
    case RecordFileState::Unreadable: return "unreadable";
  }
  return "?";
}

const char* EditionStateName(Setup::EditionState state) {
  switch (state) {
    case Setup::EditionState::VcInstalled: return "vcInstalled";
    case Setup::EditionState::AlreadyAdded: return "alreadyAdded";
    case Setup::EditionState::Available: return "available";
    case Setup::EditionState::NotInstalled: return "notInstalled";
  }
  return "?";
}

const char* LocationCheckName(Setup::LocationCheck check) {
  switch (check) {
    case Setup::LocationCheck::Passed: return "passed";
    case Setup::LocationCheck::NoDrive: return "noDrive";
    case Setup::LocationCheck::ReadOnlyDrive: return "readOnlyDrive";
    case Setup::LocationCheck::NotEnoughSpace: return "notEnoughSpace";
  }
  return "?";
}

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ready: return "ready";
    case Verdict::SetupRunning: return "setupRunning";
    case Verdict::GameRunning: return "gameRunning";
    case Verdict::SysPakMissing: return "sysPakMissing";
    case Verdict::NoRecord: return "noRecord";
    case Verdict::InstallerMissing: return "installerMissing";
    case Verdict::TargetRefused: return "targetRefused";
  }
  return "?";
}

const char* FileSourceName(Base::File::FileSource source, bool loaded) {
  // An unloaded file reads "missing" whatever its source; None reads the same.
  if (!loaded) return "missing";
  switch (source) {
    case Base::File::FileSource::Plain: return "plain";
    case Base::File::FileSource::Compressed: return "compressed";
    case Base::File::FileSource::Archive: return "archive";
    case Base::File::FileSource::None: break;
  }
  return "missing";
}

const char* DriveTypeName(unsigned type) {
  switch (type) {
    case DRIVE_REMOVABLE: return "removable";
    case DRIVE_FIXED: return "fixed";
    case DRIVE_REMOTE: return "remote";
    case DRIVE_CDROM: return "cdrom";
    case DRIVE_RAMDISK: return "ramdisk";
    case DRIVE_NO_ROOT_DIR: return "noRootDir";
    // Any drive type not listed reads "unknown".
    default: return "unknown";
  }
}

}  // namespace Marrowstone::Tools::Diagnose
