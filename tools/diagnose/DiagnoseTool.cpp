/*
 * Reads the diagnose arguments in order and stops at the first one that settles the outcome. So
 * "--json --help" shows usage and returns 0, while "--bogus --help" fails with kUsage. Otherwise
 * it runs Diagnose and renders the text or JSON report from the result.
 */
#include "tools/diagnose/DiagnoseTool.h"

#include "Texts/DiagnoseTexts.h"
#include "tools/diagnose/Diagnosis.h"
#include "tools/diagnose/Report.h"

namespace Marrowstone::Tools::Diagnose {

int RunTool(const std::vector<std::string>& args, ToolOutput& output) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      output.out = DiagnoseTexts::USAGE;
      return kReady;
    }
    if (arg == "--json") {
      output.json = true;
    } else if ((arg == "--dir" || arg == "--program") && i + 1 < args.size()) {
      (arg == "--dir" ? options.setupFolder : options.setupProgram) = args[++i];
      if ((arg == "--dir" ? options.setupFolder : options.setupProgram).empty()) {
        output.err = arg + ": an empty value\n" + DiagnoseTexts::USAGE;
        return kUsage;
      }
    } else {
      output.err = (arg == "--dir" || arg == "--program" ? arg + ": a value is missing\n"
                                                         : "unknown argument: " + arg + "\n") +
                   DiagnoseTexts::USAGE;
      return kUsage;
    }
  }
  Diagnosis diagnosis;
  std::string problem;
  if (!Diagnose(options, diagnosis, problem)) {
    output.err = problem + "\n" + DiagnoseTexts::USAGE;
    return kUsage;
  }
  output.out = output.json ? JsonReport(diagnosis) : TextReport(diagnosis);
  // The diagnosis' own code: 0 when ready, 1 when the setup would stop.
  return diagnosis.exitCode;
}

}  // namespace Marrowstone::Tools::Diagnose
