// The logic of the record tool (tools/recordtool): lists, adds and removes installation records.
// The program only passes its arguments in and writes the two texts out, so the same logic runs
// in tests without a process.
//
//   recordtool [--file PATH] list
//   recordtool [--file PATH] add NAME FOLDER CHECK-PATH [PROGRAM [FLAG]]
//   recordtool [--file PATH] remove NAME
//   recordtool --help
//
// Without --file the user's record file is used
// (<application data>\Tamber\SetupInformation\Information.reg).
// Exit codes: 0 done, 1 failed (file unreadable, in use, damaged), 2 usage error (unknown
// command, wrong number of arguments, a text that does not fit its field).
#pragma once

#include <string>
#include <vector>

namespace Marrowstone::Base::Auxiliary {

class CSetupRecordTool {
 public:
  enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2 };

  // Runs one command. `args` are the arguments without the program name; `out` receives what
  // goes to standard output and `err` what goes to standard error (CP932 bytes).
  static int Run(const std::vector<std::string>& args, std::string& out, std::string& err);

  static const char* Usage();
};

}  // namespace Marrowstone::Base::Auxiliary
