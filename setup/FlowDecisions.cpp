/*
 * Turns settings values, a record lookup and file-system queries into the start-up flow's results
 * and the install-location check. Each function returns or fills a value and leaves showing it to
 * its caller.
 */
#include "setup/FlowDecisions.h"

#include "Base/AppFrame/CInitializerScript.h"
#include "System/SystemQueries.h"
#include "Texts/DialogTexts.h"
#include "Texts/FlowTexts.h"

namespace Marrowstone::Setup {

void ReadSettingsInto(const Base::AppFrame::CInitializerScript& settings, SetupState& state) {
  state.m_TargetName.Assign(settings.GetValue(FlowTexts::KEY_APP_NAME));
  // Only the add-on folder is made into a full path here; the other values are stored exactly as
  // they appear in the settings.
  state.m_DiskDirectory.Assign(GetFullPath(settings.GetValue(FlowTexts::KEY_DISK_DIRECTORY)));
  state.m_GameExecute.Assign(settings.GetValue(FlowTexts::KEY_GAME_EXECUTE));
  state.m_GameUninstall.Assign(settings.GetValue(FlowTexts::KEY_GAME_UNINSTALL));
  state.m_DialogBitmap.Assign(settings.GetValue(FlowTexts::KEY_DIALOG_BITMAP));
}

std::string InstallerPath(const Base::AppFrame::CInitializerScript& settings) {
  return GetFullPath(settings.GetValue(FlowTexts::KEY_INSTALL_EXECUTE));
}

Question BuildQuestion(const Base::AppFrame::CInitializerScript& settings,
                       const std::string& name) {
  // All four message keys are read and passed to QuestionText in order, from 01 to 04.
  const std::string messages[4] = {
      settings.GetValue(FlowTexts::KEY_MESSAGE01), settings.GetValue(FlowTexts::KEY_MESSAGE02),
      settings.GetValue(FlowTexts::KEY_MESSAGE03), settings.GetValue(FlowTexts::KEY_MESSAGE04)};
  Question question;
  // The caption is the name followed directly by the Caption value, with nothing added between
  // them.
  question.caption = name + settings.GetValue(FlowTexts::KEY_CAPTION);
  question.text = QuestionText(name, messages);
  return question;
}

InstalledGame LookUpInstalledGame(const RecordFinder& find, const std::string& name) {
  InstalledGame game;
  Base::Auxiliary::SetupRecord record;
  // Without a record, every field keeps its default value, so Proceeds() is true.
  if (!find(name, record)) return game;
  game.found = true;
  game.installDirectory = record.m_InstallDirectory;
  game.layout = DecideDataLayout(game.installDirectory);
  // Always in the install folder, never in the data folder.
  game.sysPak = game.installDirectory + FlowTexts::SYS_PAK;
  game.sysPakPresent = PathFileExistsA(game.sysPak.c_str()) != FALSE;
  return game;
}

LocationCheckResult CheckInstallLocation(const std::string& targetDirectory,
                                         std::uint64_t requiredBytes) {
  LocationCheckResult result;
  result.root = GetDriveRoot(targetDirectory);
  // A folder that yields no drive root fails here before any drive is queried.
  if (result.root.empty()) {
    result.check = LocationCheck::NoDrive;
    result.message = DialogTexts::INVALID_FOLDER;
    return result;
  }
  result.driveType = GetDriveTypeA(result.root.c_str());
  // Only CD-ROM drives are refused at this point; every other drive type goes on to the space
  // check.
  if (result.driveType == DRIVE_CDROM) {
    result.check = LocationCheck::ReadOnlyDrive;
    result.message = DialogTexts::READ_ONLY_DRIVE;
    return result;
  }
  result.freeMeasured = true;
  result.freeBytes = GetDiskFreeBytes(result.root);
  // The negated greater-than makes equality fail as well: 100 free bytes for 100 required gives
  // NotEnoughSpace, and so does 0 free for 0 required.
  if (!(result.freeBytes > requiredBytes)) {
    result.check = LocationCheck::NotEnoughSpace;
    result.message = DialogTexts::NOT_ENOUGH_SPACE;
  }
  return result;
}

}  // namespace Marrowstone::Setup
