// The setup's start-up flow: from the framework's start-up through the running-game check, the
// installation lookup and the question to the installer, or to the menu of dialogs when the
// question cannot be shown. Main thread only.
#pragma once

#include <string>

#include "Platform/Win32.h"
#include "setup/SetupState.h"

namespace Marrowstone::Setup {

// The whole run behind the entry point; always 0.
int RunSetup(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine, int showCommand);

// Where the game keeps its data, decided from its recorded install folder: the folder itself
// when it contains "\data" anywhere (byte-wise, case-sensitive), else the folder followed by
// "\data"; when that is no folder, the install folder with code "0", else code "2".
struct DataLayout {
  std::string folder;
  std::string code;
};
DataLayout DecideDataLayout(const std::string& installDirectory);

// Each value in double quotes, one blank between them; values go in unchanged.
std::string JoinArguments(const std::string* values, std::size_t count);

// The installer's command lines: after Yes to the question (twelve arguments) and after the
// install-location dialog (nine arguments). The installer path is already made full.
std::string QuestionCommandLine(const std::string& installer, const SetupState& state,
                                const std::string& layoutCode);
std::string MenuCommandLine(const std::string& installer, const SetupState& state);

// The question's text: the name, Message01, then each of Message02 to Message04 that is not empty
// after a line break.
std::string QuestionText(const std::string& name, const std::string messages[4]);

}  // namespace Marrowstone::Setup
