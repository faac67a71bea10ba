// The few places where the setup's dialogs ask the system something that a test must be able to
// steer or watch: the Windows version (whether the elevation shield is shown), the program's own
// folder (where the side installers are), the search that gives the find data of one add-on file
// (its size), and the deletion of the dialogs' bitmaps.
// The defaults reach the system.
#pragma once

#include <string>

#include "Platform/Win32.h"

namespace Marrowstone::Setup {

struct DialogSystem {
  // The Windows version code (GetWindowsVersionCode).
  int (*windowsVersionCode)();
  // The folder of the running program (GetModuleDirectory).
  std::string (*moduleDirectory)();
  // A fresh search for one path (CFindFile::Find): fills `data` with its find data; false when
  // the path is not found.
  bool (*findOne)(const std::string& path, WIN32_FIND_DATAA& data);
  // Deletes a bitmap (DeleteObject).
  BOOL(WINAPI* deleteObject)(HGDIOBJ object);
};

// The calls in use; tests replace members and put the defaults back afterwards.
DialogSystem& DialogSystemCalls();
DialogSystem DefaultDialogSystemCalls();

}  // namespace Marrowstone::Setup
