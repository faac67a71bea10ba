// The diagnosis tool's command line (tools/diagnose): what the setup would find and do here.
//
//   diagnose [--dir SETUP-FOLDER] [--program SETUP-FILE-NAME] [--json]
//   diagnose --help
//
// The program only passes its arguments in and writes the texts out, so the same logic runs in
// tests without a process.
#pragma once

#include <string>
#include <vector>

namespace Marrowstone::Tools::Diagnose {

struct ToolOutput {
  std::string out;    // the report: code page 932 text, or UTF-8 JSON when json is set
  std::string err;    // usage errors (code page 932)
  bool json = false;
};

enum ExitCode { kReady = 0, kStops = 1, kUsage = 2 };

int RunTool(const std::vector<std::string>& args, ToolOutput& output);

}  // namespace Marrowstone::Tools::Diagnose
