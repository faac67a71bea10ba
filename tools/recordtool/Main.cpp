// recordtool: lists, adds, replaces and removes installation records (see CSetupRecordTool.h or
// --help).
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Win32.h"
#include "tools/recordtool/CSetupRecordTool.h"

int main() {
  namespace Tools = Marrowstone::Tools;
  Tools::PrepareToolProcess();
  Tools::StreamConsole console("recordtool");
  // The arguments in code page 932, on Windows and natively alike.
  return Marrowstone::Base::Auxiliary::CSetupRecordTool::Run(std::vector<std::string>(__argv + 1, __argv + __argc),
                                                             console);
}
