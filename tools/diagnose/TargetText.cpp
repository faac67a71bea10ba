/*
 * Returns the setup program's file name, chosen at compile time by whether `_WIN32` is defined.
 */
#include "tools/diagnose/TargetText.h"

namespace Marrowstone::Tools::Diagnose {

#if defined(_WIN32)
const char* SetupProgramName() { return "setup.exe"; }
#else
const char* SetupProgramName() { return "setup"; }
#endif

}  // namespace Marrowstone::Tools::Diagnose
