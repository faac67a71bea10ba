// packtool: makes, lists, extracts and verifies ".pak" archives and single compressed files.
#include <cstdlib>
#include <string>
#include <vector>

#include "PackTool.h"
#include "Platform/Win32.h"

int main() {
  namespace Tools = Marrowstone::Tools;
  Tools::PrepareToolProcess();
  Tools::StreamConsole console("packtool");
  // The arguments in code page 932, on Windows and natively alike.
  return PackTool::Run(std::vector<std::string>(__argv + 1, __argv + __argc), console);
}
