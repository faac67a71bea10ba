// The decisions of the start-up flow and of the install-location check, as functions of their
// inputs. The setup takes them while it runs; the diagnosis tool (tools/diagnose) takes the same
// ones to explain what the setup would do, without showing or starting anything.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "setup/Records/SetupRecord.h"
#include "setup/SetupFlow.h"
#include "setup/SetupState.h"

namespace Marrowstone::Base::AppFrame {
class CInitializerScript;
}

namespace Marrowstone::Setup {

// The settings the start-up flow puts into the state: the target name (AppName), the add-on
// folder (GetFullPath of DiskDirectory), GameExecute, GameUninstall and DialogBitmap. A value that
// does not fit its field leaves it empty (see StateText).
void ReadSettingsInto(const Base::AppFrame::CInitializerScript& settings, SetupState& state);

// The installer program: GetFullPath of the value of InstallExecute.
std::string InstallerPath(const Base::AppFrame::CInitializerScript& settings);

// The question box: caption = name + Caption, text = QuestionText of name and Message01-04.
struct Question {
  std::string caption;
  std::string text;
};
Question BuildQuestion(const Base::AppFrame::CInitializerScript& settings, const std::string& name);

// Looks a product up by name as CSetupHelper2::FindRecord does: true and `record` filled for the
// first live record of that name.
using RecordFinder =
    std::function<bool(const std::string& name, Base::Auxiliary::SetupRecord& record)>;

// What the start-up flow finds out about the installed game.
struct InstalledGame {
  bool found = false;            // a live record of the name exists
  std::string installDirectory;  // its install folder (found only)
  DataLayout layout;             // the data folder and layout code; both empty when not found
  std::string sysPak;            // install folder + "\sys_1.pak" (found only)
  bool sysPakPresent = false;    // PathFileExistsA of sysPak
  // The setup goes on to the question: no record, or a record whose sys_1.pak is there.
  bool Proceeds() const { return !found || sysPakPresent; }
};
InstalledGame LookUpInstalledGame(const RecordFinder& find, const std::string& name);

// The checks of the install-location dialog's start button, in their order.
enum class LocationCheck {
  Passed,
  NoDrive,         // the folder has no drive letter (empty, relative, network)
  ReadOnlyDrive,   // its drive is a CD-ROM drive
  NotEnoughSpace,  // free bytes not greater than the required ones
};
struct LocationCheckResult {
  LocationCheck check = LocationCheck::Passed;
  std::string root;         // GetDriveRoot of the folder
  UINT driveType = 0;       // GetDriveTypeA of the root (when there is one)
  bool freeMeasured = false;
  std::uint64_t freeBytes = 0;  // GetDiskFreeBytes of the root (when measured)
  const char* message = nullptr;  // the error box's text; null when passed
};
// Runs the checks on `targetDirectory` for `requiredBytes`, stopping at the first that fails
// (the free space is measured only when the drive passed the first two).
LocationCheckResult CheckInstallLocation(const std::string& targetDirectory,
                                         std::uint64_t requiredBytes);

}  // namespace Marrowstone::Setup
