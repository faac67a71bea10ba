// Helpers shared by the dialog tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "setup/DialogSystem.h"
#include "setup/SetupState.h"

namespace DialogTest {

// A file of `size` bytes that occupies next to nothing on disk: only its last byte is written.
bool WriteSparseFile(const std::string& path, std::uint64_t size);

// A folder link at `link` that leads to `target` (a symbolic link). False when the platform
// cannot make one here.
bool MakeFolderLink(const std::string& link, const std::string& target);

// A small valid bitmap file of 3 x 2 pixels, 24 bits.
std::string BitmapFileBytes();

// Runs the dialog made from `templateId` with `procedure` as the flow does (no parent,
// parameter 0) under `script`; the dialog's result goes to `result`.
TestSupport::DialogRun ShowDialog(int templateId, DLGPROC procedure, const std::string& script,
                                  INT_PTR* result);

// The line of the transcript that shows control `id` of kind `kind` in the first dialog shown
// ("  button 1006 ..."), without its line feed; empty when there is none. `nth` picks a later
// showing of the dialog.
std::string ControlLine(const std::string& transcript, const std::string& kind, int id,
                        int nth = 0);
// The first line of the transcript: "dialog <id> <caption>".
std::string FirstLine(const std::string& transcript);

// Counts the deletions of bitmaps made through the dialogs' system calls, and deletes them.
class DeletionCounter {
 public:
  DeletionCounter();
  ~DeletionCounter();
  // How often `object` was deleted; the total of all deletions.
  static int CountOf(HGDIOBJ object);
  static int Total();

 private:
  Marrowstone::Setup::DialogSystem m_Saved;
};

// A drive letter that GetDriveTypeA reports as a CD-ROM, for one scope. Natively the layer's own
// drive configuration declares one (mapped to `folder`); elsewhere an existing CD-ROM drive is
// used when there is one. Letter() is 0 when there is none, with Why() telling so.
class CdromDrive {
 public:
  explicit CdromDrive(const std::string& folder);
  ~CdromDrive();
  CdromDrive(const CdromDrive&) = delete;
  CdromDrive& operator=(const CdromDrive&) = delete;
  char Letter() const { return m_Letter; }
  const std::string& Why() const { return m_Why; }

 private:
  char m_Letter = 0;
  std::string m_Why;
  std::string m_Drives;  // natively: the layer's folder of drive links made for this scope
  std::unique_ptr<TestSupport::ScopedVariable> m_Variable;
};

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
