// The main of windowed programs: only a program that defines no main of its own takes this
// object from the library, so tools and tests keep theirs.
#include <string>

#include "Platform/Posix/ProcessInternal.h"
#include "Platform/Win32.h"

int main(int, char**) {
  // The arguments in code page 932 (converted from the locale's encoding), as WinMain gets them.
  std::string commandLine;
  for (int i = 1; i < __argc; ++i) Platform::Posix::AppendQuotedArgument(commandLine, __argv[i]);
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
