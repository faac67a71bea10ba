// What the setup would find and do on this machine, found out without doing it: the settings,
// the two mutexes, the record file and the lookup of the game, the data layout and the
// "sys_1.pak" test, the question and its command line, the editions and their drive checks, and a
// verdict. Every decision is taken by the setup's own functions (setup/FlowDecisions.h,
// setup/EditionState.h, setup/RequiredSize.h, the record layout); only the access differs: the
// record file is opened for reading and shared, and the mutexes are asked for without being
// created or taken. Nothing is created, changed or started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Base/File/FileSource.h"
#include "setup/EditionState.h"
#include "setup/FlowDecisions.h"
#include "setup/Records/RecordMatch.h"
#include "setup/Records/SetupRecord.h"
#include "setup/SetupState.h"

namespace Marrowstone::Tools::Diagnose {

struct Options {
  std::string setupFolder;   // the setup's folder; empty: the folder of this program
  std::string setupProgram;  // the setup's file name there; empty: "setup.exe" ("setup" natively)
};

// One key the setup reads, as it reads it.
struct SettingValue {
  const char* key = "";
  bool present = false;  // a line with the key exists
  std::string value;     // the first such line's value ("" when missing)
};

// A named mutex, asked for without creating or taking it.
enum class MutexState {
  Free,      // no process has it: the setup would create it
  Exists,    // some process has it open
  Unusable,  // the name cannot be used (error): the setup's creation would fail too
  Unnamed,   // empty name: the setup would create an unnamed mutex, which always succeeds
};
struct MutexProbe {
  std::string name;
  MutexState state = MutexState::Free;
  unsigned long error = 0;  // Unusable: the Win32 error
};

enum class RecordFileState {
  Readable,    // read; see records and damage
  Missing,     // no file (the setup would create it empty)
  Folder,      // a folder stands at its path
  Locked,      // another program holds it (sharing or lock violation)
  Unreadable,  // any other failure (error)
};

// One record of the file, in file order, and what the lookup for "AppName" made of it.
struct RecordLine {
  std::uint32_t index = 0;  // 1-based
  Base::Auxiliary::SetupRecord record;
  bool live = false;  // its check path exists
};

// A lookup by name in the records as read: the one taken and those passed over before it.
struct LookupTrace {
  std::string name;
  int taken = -1;  // 0-based position in Diagnosis::records, -1 when none
  std::vector<int> passedOver;  // records of the name before the taken one (or all), dead
  std::vector<int> notReached;  // records of the name after the taken one
};

struct EditionReport {
  const char* edition = "";  // "high" or "low"
  Setup::EditionNames names{"", ""};
  Setup::EditionStatus status;  // as the edition dialog decides it
  std::string reason;           // why, in one line (CP932)
  // Available only: the command line after the install-location dialog, the size walk's total
  // and the checks of that dialog's start button (every one, for display).
  std::string commandLine;
  Setup::LocationCheckResult check;
  std::uint64_t freeBytes = 0;  // of the target drive, as the dialog shows it
};

enum class Verdict {
  Ready,            // 0: the question, and Yes would install
  SetupRunning,     // 1: another setup of this folder runs; this one would end silently
  GameRunning,      // 1: the game's mutex exists (or cannot be created)
  SysPakMissing,    // 1: the game's sys_1.pak is missing
  NoRecord,         // 1: the question, but the installer would get no folder
  InstallerMissing, // 1: Yes would start nothing
  TargetRefused,    // 1: the target folder fails the drive checks
};

struct Diagnosis {
  std::string setupFolder;
  std::string setupProgram;

  std::string settingsPath;  // full path of cfg\init.ini
  bool settingsLoaded = false;
  Base::File::FileSource settingsSource = Base::File::FileSource::None;
  std::string settingsArchive;  // the archive holding it (Archive only)
  std::vector<SettingValue> settings;

  MutexProbe instanceMutex;  // the setup's single-instance mutex
  MutexProbe gameMutex;      // "AppName"

  std::string recordPath;
  RecordFileState recordState = RecordFileState::Missing;
  unsigned long recordError = 0;
  std::uint64_t recordSize = 0;
  bool recordHasCount = false;
  std::uint32_t recordCount = 0;  // as stored
  std::vector<RecordLine> records;
  std::vector<std::string> recordDamage;  // one line each
  LookupTrace lookup;                     // for the target name

  Setup::SetupState state;  // as the flow fills it before the question
  Setup::InstalledGame game;
  Setup::Question question;
  std::string installer;
  bool installerPresent = false;  // a file (not a folder) is there
  std::string questionLine;
  std::uint64_t requiredBytes = 0;
  Setup::LocationCheckResult target;  // the question's target folder under the dialog's checks
  std::uint64_t targetFreeBytes = 0;

  std::vector<EditionReport> editions;

  std::vector<std::string> problems;  // "<file>: <problem>" (CP932)
  Verdict verdict = Verdict::Ready;
  std::string verdictText;  // CP932
  int exitCode = 0;
};

// False (with `problem`) only when the setup folder cannot be entered.
bool Diagnose(const Options& options, Diagnosis& result, std::string& problem);

// Names used in both outputs.
const char* MutexStateName(MutexState state);
const char* RecordFileStateName(RecordFileState state);
const char* EditionStateName(Setup::EditionState state);
const char* LocationCheckName(Setup::LocationCheck check);
const char* VerdictName(Verdict verdict);
const char* FileSourceName(Base::File::FileSource source, bool loaded);
const char* DriveTypeName(unsigned type);

}  // namespace Marrowstone::Tools::Diagnose
