// The pack tool's command line: create, single, list, extract and verify (see `packtool --help`).
// Exit codes: 0 done, 1 failed (unreadable or damaged input, write error, nothing matched),
// 2 wrong use.
#pragma once

#include <string>
#include <vector>

#include "tools/common/ToolConsole.h"

namespace PackTool {

// Runs one command line (the arguments without the program name, code page 932); results go to
// the console's standard output, messages, progress and the summary to its standard error.
int Run(const std::vector<std::string>& args, Marrowstone::Tools::ToolConsole& console);

}  // namespace PackTool
