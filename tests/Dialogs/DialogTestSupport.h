// Helpers shared by the dialog tests.
#pragma once

#include <cstdint>
#include <string>

#include "common/TestSupport.h"
#include "setup/DialogSystem.h"
#include "setup/SetupState.h"

namespace DialogTest {

// A file of `size` bytes that occupies next to nothing on disk: only its last byte is written.
bool WriteSparseFile(const std::string& path, std::uint64_t size);

// A folder link at `link` that leads to `target` (a symbolic link). False when the platform
// cannot make one here.
bool MakeFolderLink(const std::string& link, const std::string& target);

// Puts the setup's process-wide state and the dialogs' system calls back as they were.
class ScopedSetupState {
 public:
  ScopedSetupState() : m_Saved(Marrowstone::Setup::TheSetupState()),
                       m_Calls(Marrowstone::Setup::DialogSystemCalls()) {
    Marrowstone::Setup::TheSetupState() = Marrowstone::Setup::SetupState();
  }
  ~ScopedSetupState() {
    Marrowstone::Setup::TheSetupState() = m_Saved;
    Marrowstone::Setup::DialogSystemCalls() = m_Calls;
  }
  ScopedSetupState(const ScopedSetupState&) = delete;
  ScopedSetupState& operator=(const ScopedSetupState&) = delete;

 private:
  Marrowstone::Setup::SetupState m_Saved;
  Marrowstone::Setup::DialogSystem m_Calls;
};

}  // namespace DialogTest
