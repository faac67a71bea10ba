// setup.exe: adds the voice data to the installed game (see SetupFlow.h).
#include "Platform/Win32.h"
#include "setup/LibrarySearch.h"
#include "setup/SetupFlow.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand) {
  // Before anything can load a library: never from the program's own (downloads) folder.
  Marrowstone::Setup::LimitLibrarySearchToSystemFolder();
  return Marrowstone::Setup::RunSetup(instance, previousInstance, commandLine, showCommand);
}
