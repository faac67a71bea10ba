#include "setup/SetupFlow.h"

#include "Base/AppFrame/CAppInitializer.h"
#include "Base/AppFrame/CSingleApp.h"
#include "Base/Thread/CMutex.h"
#include "Base/Thread/CThreadManager.h"
#include "System/SystemQueries.h"
#include "Texts/FlowTexts.h"
#include "setup/FlowDecisions.h"
#include "setup/Records/CSetupHelper2.h"
#include "setup/SetupDialogs.h"

namespace Marrowstone::Setup {

namespace {

using Base::AppFrame::CAppInitializer;

std::string Setting(const char* key) {
  return CAppInitializer::GetInitializerScript()->GetValue(key);
}

INT_PTR RunDialog(HINSTANCE instance, int templateId, DLGPROC procedure) {
  return DialogBoxParamA(instance, MAKEINTRESOURCEA(templateId), nullptr, procedure, 0);
}

// Looks the game up and sets the target folder. False when the game is recorded but its
// "sys_1.pak" is missing (the message has been shown); the record file is closed again before
// the answer, so no dialog runs while it is open.
bool FindInstalledGame(SetupState& state, std::string& layoutCode) {
  InstalledGame game;
  {
    Base::Auxiliary::CSetupHelper2 helper;
    game = LookUpInstalledGame(
        [&helper](const std::string& name, Base::Auxiliary::SetupRecord& record) {
          return helper.FindRecord(name, record);
        },
        state.m_TargetName.str());
    if (!game.Proceeds()) {
      MessageBoxA(nullptr, FlowTexts::NO_OFFICIAL_BONUS, FlowTexts::ERROR_CAPTION, MB_ICONERROR);
      return false;
    }
  }
  state.m_TargetDirectory.Assign(game.layout.folder);
  layoutCode = game.layout.code;
  return true;
}

// Main menu, edition, install location and the installer, until the user ends the setup.
void MenuLoop(HINSTANCE instance, const std::string& installer) {
  SetupState& state = TheSetupState();
  for (;;) {
    const INT_PTR menu = RunDialog(instance, MainMenu::kTemplate, MainMenuDialogProc);
    if (menu == MainMenu::kResultWeb) {
      ShellOpenFile(nullptr, FlowTexts::QUESTIONNAIRE, FlowTexts::QUESTIONNAIRE_VERB);
      return;
    }
    if (menu != MainMenu::kResultInstall) return;
    const INT_PTR edition = RunDialog(instance, EditionMenu::kTemplate, EditionDialogProc);
    if (edition == EditionMenu::kResultBack) continue;
    if (edition != EditionMenu::kResultHigh && edition != EditionMenu::kResultLow) return;
    const INT_PTR location =
        RunDialog(instance, LocationMenu::kTemplate, InstallLocationDialogProc);
    if (location == LocationMenu::kResultStart) {
      RunCommandLine(MenuCommandLine(installer, state), true, std::string());
    } else if (location != LocationMenu::kResultBack) {
      return;
    }
  }
}

// Everything after the running-game check, while the game's mutex is held.
void RunChecked(HINSTANCE instance) {
  SetupState& state = TheSetupState();
  const Base::AppFrame::CInitializerScript& settings = *CAppInitializer::GetInitializerScript();
  ReadSettingsInto(settings, state);
  std::string layoutCode;
  if (!FindInstalledGame(state, layoutCode)) return;

  const Question question = BuildQuestion(settings, state.m_TargetName.str());
  const std::string& caption = question.caption;
  const std::string& text = question.text;
  const std::string installer = InstallerPath(settings);

  switch (MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_YESNO)) {
    case IDYES:
      RunCommandLine(QuestionCommandLine(installer, state, layoutCode), true, std::string());
      return;
    case IDNO:
      MessageBoxA(nullptr, FlowTexts::NOT_INSTALLING, caption.c_str(), MB_OK);
      return;
    default:  // the question could not be shown
      MenuLoop(instance, installer);
      return;
  }
}

}  // namespace

DataLayout DecideDataLayout(const std::string& installDirectory) {
  DataLayout layout;
  layout.folder = installDirectory.find(FlowTexts::DATA_FOLDER) != std::string::npos
                      ? installDirectory
                      : installDirectory + FlowTexts::DATA_FOLDER;
  if (PathIsDirectoryA(layout.folder.c_str())) {
    layout.code = "2";
  } else {
    layout.folder = installDirectory;
    layout.code = "0";
  }
  return layout;
}

std::string JoinArguments(const std::string* values, std::size_t count) {
  std::string line;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) line += ' ';
    line += '"';
    line += values[i];
    line += '"';
  }
  return line;
}

namespace {

// What both installer command lines start with: the installer, the form ("f" after the question,
// "t" after the menu) and what the state knows of the installation.
std::string InstallationArguments(const std::string& installer, const char* form,
                                  const SetupState& state) {
  const std::string values[] = {installer,
                                form,
                                state.m_TargetName.str(),
                                state.m_DiskDirectory.str(),
                                state.m_TargetDirectory.str(),
                                state.m_GameExecute.str(),
                                state.m_GameUninstall.str()};
  return JoinArguments(values, sizeof values / sizeof values[0]);
}

}  // namespace

std::string QuestionCommandLine(const std::string& installer, const SetupState& state,
                                const std::string& layoutCode) {
  const std::string rest[] = {"f", "f", "f", "0", layoutCode};
  return InstallationArguments(installer, "f", state) + ' ' +
         JoinArguments(rest, sizeof rest / sizeof rest[0]);
}

std::string MenuCommandLine(const std::string& installer, const SetupState& state) {
  const std::string rest[] = {"f", "f"};
  return InstallationArguments(installer, "t", state) + ' ' +
         JoinArguments(rest, sizeof rest / sizeof rest[0]);
}

std::string QuestionText(const std::string& name, const std::string messages[4]) {
  std::string text = name + messages[0];
  for (int i = 1; i < 4; ++i) {
    if (messages[i].empty()) continue;
    text += FlowTexts::LINE_BREAK;
    text += messages[i];
  }
  return text;
}

int RunSetup(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine,
             int showCommand) {
  CAppInitializer initializer(instance, previousInstance, commandLine, showCommand);
  Base::AppFrame::CSingleApp guard;
  if (!guard.IsSingle()) {
    Base::Thread::CThreadManager::GetInstance()->StopAll();
    return 0;
  }
  // The game holds a mutex of its product name while it runs.
  Base::Thread::CMutex gameMutex;
  if (gameMutex.Create(Setting(FlowTexts::KEY_APP_NAME).c_str()) != 1) {
    MessageBoxA(nullptr, FlowTexts::GAME_RUNNING, FlowTexts::ERROR_CAPTION, MB_ICONERROR);
    return 0;
  }
  RunChecked(instance);
  return 0;  // the mutex, the guard and the initializer go in reverse order
}

}  // namespace Marrowstone::Setup
