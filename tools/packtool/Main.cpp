// packtool: makes, lists, extracts and verifies ".pak" archives and single compressed files.
#include <string>
#include <vector>

#include "PackTool.h"

int main(int argc, char** argv) {
  return PackTool::Run(std::vector<std::string>(argv + 1, argv + argc));
}
