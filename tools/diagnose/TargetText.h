// What differs between the two targets for the diagnosis tool: the setup's file name. The texts'
// encodings for the terminal and for JSON are the tools' shared ones (tools/common/TerminalText.h).
#pragma once

#include "tools/common/TerminalText.h"

namespace Marrowstone::Tools::Diagnose {

// "setup.exe" on Windows, "setup" natively.
const char* SetupProgramName();

using Marrowstone::Tools::Cp932ToUtf8;
using Marrowstone::Tools::ToTerminal;

}  // namespace Marrowstone::Tools::Diagnose
