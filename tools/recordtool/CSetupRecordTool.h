// The logic of the record tool (tools/recordtool): lists, adds and removes installation records.
// The program only passes its arguments in and writes the two texts out, so the same logic runs
// in tests without a process.
//
//   recordtool list [--file PATH]
//   recordtool add [--file PATH] [--replace] NAME FOLDER CHECK-PATH [PROGRAM [FLAG]]
//   recordtool replace [--file PATH] NAME FOLDER CHECK-PATH [PROGRAM [FLAG]]
//   recordtool remove [--file PATH] NAME
//   recordtool --help | help [COMMAND] | --version
//
// Without --file the user's record file is used
// (<application data>\Tamber\SetupInformation\Information.reg).
// Exit codes: 0 done, 1 failed (file missing for list, unreadable, in use, damaged), 2 wrong use
// (unknown command or option, wrong number of arguments, a text that does not fit its field or
// is not code page 932, a relative folder or check path).
#pragma once

#include <string>
#include <vector>

#include "tools/common/ToolConsole.h"

namespace Marrowstone::Base::Auxiliary {

class CSetupRecordTool {
 public:
  enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2 };

  // Runs one command. `args` are the arguments without the program name; `out` receives what
  // goes to standard output and `err` what goes to standard error (CP932 bytes).
  static int Run(const std::vector<std::string>& args, std::string& out, std::string& err);
  // The same, writing to `console` as it goes.
  static int Run(const std::vector<std::string>& args, Marrowstone::Tools::ToolConsole& console);

  static const char* Usage();
};

}  // namespace Marrowstone::Base::Auxiliary
