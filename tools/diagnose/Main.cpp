// diagnose: what the setup beside it would find and do, without doing it (see DiagnoseTool.h).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/diagnose/DiagnoseTool.h"
#include "tools/diagnose/TargetText.h"

int main(int argc, char** argv) {
  namespace Diagnose = Marrowstone::Tools::Diagnose;
  std::vector<std::string> args(argv + 1, argv + argc);
  Diagnose::ToolOutput output;
  const int code = Diagnose::RunTool(args, output);
  // JSON is UTF-8 already; texts for people go out in the terminal's encoding.
  const std::string out = output.json ? output.out : Diagnose::ToTerminal(output.out, stdout);
  const std::string err = Diagnose::ToTerminal(output.err, stderr);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  std::fflush(stderr);
  return code;
}
