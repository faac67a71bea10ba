// What the setup flow knows about the installation being worked on: one process-wide record,
// filled from the settings at start, changed by the edition dialog and the install-location
// dialog, and read for the installer's command lines.
//
// Every text is a Shift-JIS byte string held in MAX_PATH bytes including its NUL, so it holds
// at most MAX_PATH - 1 bytes. A longer text (or one with a NUL inside) is refused, never cut:
// the field becomes empty and Assign answers false. A path cut short would name another folder
// and send the add-on there, while an empty one is caught by the checks of the dialogs (an empty
// install folder has no drive and is refused before the installer starts). Refusing whole texts
// also means no double-byte character is ever split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Win32.h"

namespace Marrowstone::Setup {

class StateText {
 public:
  static constexpr std::size_t kCapacity = MAX_PATH;  // bytes, including the NUL
  static constexpr std::size_t kMaxLength = kCapacity - 1;

  StateText() { m_Bytes[0] = '\0'; }

  // Takes the text when it fits (at most kMaxLength bytes, no NUL inside); otherwise the field
  // becomes empty and the answer is false.
  bool Assign(const std::string& text);
  bool Assign(const char* text);  // null is the empty text

  const char* c_str() const { return m_Bytes; }
  std::string str() const { return std::string(m_Bytes, m_Length); }
  std::size_t size() const { return m_Length; }
  bool empty() const { return m_Length == 0; }

  bool operator==(const std::string& other) const { return str() == other; }
  bool operator!=(const std::string& other) const { return !(*this == other); }

 private:
  char m_Bytes[kCapacity];
  std::size_t m_Length = 0;
};

// One edition of the game that may receive the add-on.
struct EditionSlot {
  StateText m_ProductName;  // the edition's product name, the key of its installation record
  StateText m_Directory;    // its install folder
};

struct SetupState {
  StateText m_TargetName;       // product name of the installation worked on
  StateText m_DiskDirectory;    // absolute folder of the add-on files
  StateText m_TargetDirectory;  // install folder of the target (empty when none was found)
  StateText m_GameExecute;      // passed on to the installer unchanged
  StateText m_GameUninstall;    // passed on to the installer unchanged
  StateText m_DialogBitmap;     // bitmap file shown in the dialogs
  std::uint64_t m_RequiredBytes = 0;  // size of the add-on files under m_DiskDirectory
  EditionSlot m_HighEdition;    // the high-resolution edition
  EditionSlot m_LowEdition;     // the low-resolution edition
};

// The one instance of the process: every text empty and m_RequiredBytes 0 until the flow
// fills it. Main thread only.
SetupState& TheSetupState();

}  // namespace Marrowstone::Setup
