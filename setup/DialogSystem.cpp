/*
 * Builds the default table of system calls for the dialogs, and one process-wide table made from
 * it on first use; FindOne runs a fresh CFindFile search on each call.
 */
#include "setup/DialogSystem.h"

#include "System/CFindFile.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Setup {

namespace {

bool FindOne(const std::string& path, WIN32_FIND_DATAA& data) {
  Base::File::CFindFile finder;
  return finder.Find(path, data);
}

}  // namespace

DialogSystem DefaultDialogSystemCalls() {
  return DialogSystem{&GetWindowsVersionCode, &GetModuleDirectory, &FindOne, &DeleteObject};
}

DialogSystem& DialogSystemCalls() {
  static DialogSystem calls = DefaultDialogSystemCalls();
  return calls;
}

}  // namespace Marrowstone::Setup
