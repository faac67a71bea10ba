/*
 * Builds the fixtures the dialog tests need and reads back what the dialog driver recorded.
 * ShowDialog hands a dialog template and procedure to TestSupport::RunDialogs, and ControlLine and
 * FirstLine pick lines out of the transcript that run produces. DeletionCounter swaps the dialogs'
 * deleteObject hook for a counting one and puts the whole hook table back when destroyed.
 * CdromDrive has two builds: on Windows it finds a real CD-ROM drive, and under the layer it
 * declares one through MS_WIN32_DRIVES. CdromDrive and DeletionCounter change process-wide state
 * for exactly their own lifetime.
 */
#include "Dialogs/DialogTestSupport.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <map>

namespace DialogTest {

std::string BitmapFileBytes() {
  // Both lambdas write little-endian, low byte first, as the bitmap format requires; for example
  // u32(78) gives the bytes 0x4E 0 0 0.
  auto u32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  auto u16 = [](std::uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  // Each row is 3 pixels of 3 bytes, so 9 bytes, padded to the next multiple of 4, which is 12;
  // two rows make 24.
  const std::string pixels(24, '\x7f');  // 2 rows of 3 pixels, each row padded to 12 bytes
  // File size is 78 (a 14-byte file header, a 40-byte info header and 24 pixel bytes), and pixels
  // start at offset 54. The rest is width 3, height 2, one plane, 24 bits, no compression, and an
  // image size of 24.
  return "BM" + u32(14 + 40 + 24) + u32(0) + u32(14 + 40) +  // file header
         u32(40) + u32(3) + u32(2) + u16(1) + u16(24) + u32(0) + u32(24) + u32(2835) + u32(2835) +
         u32(0) + u32(0) + pixels;
}

TestSupport::DialogRun ShowDialog(int templateId, DLGPROC procedure, const std::string& script,
                                  INT_PTR* result) {
  // The template is looked up in the running program's own module, so templateId must be a
  // resource linked into the test executable.
  return TestSupport::RunDialogs(script, [&] {
    *result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), nullptr,
                              procedure, 0);
  });
}

std::string ControlLine(const std::string& transcript, const std::string& kind, int id, int nth) {
  // A control line either goes on after its id ("  button 1006 ...") or ends right at the id. The
  // trailing space or line feed keeps id 10 from matching 1006.
  const std::string start = "  " + kind + " " + std::to_string(id) + " ";
  const std::string bare = "  " + kind + " " + std::to_string(id) + "\n";
  size_t at = 0;
  for (int seen = 0;; ++seen) {
    size_t found = transcript.find("\n" + start, at);
    const size_t foundBare = transcript.find("\n" + bare, at);
    // Whichever form comes first in the text wins, so a bare line before a longer one is still
    // counted in order.
    if (found == std::string::npos || (foundBare != std::string::npos && foundBare < found)) {
      found = foundBare;
    }
    if (found == std::string::npos) return std::string();
    const size_t begin = found + 1;
    const size_t end = transcript.find('\n', begin);
    // Each hit bumps seen; the next search starts at this line's first character, past its leading
    // line feed, so it finds the following match. The search always looks for a preceding line
    // feed, so the first line can never match.
    if (seen == nth) return transcript.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    at = begin;
  }
}

std::string FirstLine(const std::string& transcript) {
  // With no line feed, find gives npos and the whole transcript is returned.
  return transcript.substr(0, transcript.find('\n'));
}

namespace {
std::map<HGDIOBJ, int>& Deletions() {
  // One function-local map is shared by every DeletionCounter; each constructor clears it, so
  // counts cover only the newest counter's scope.
  static std::map<HGDIOBJ, int> deletions;
  return deletions;
}
BOOL WINAPI CountingDelete(HGDIOBJ object) {
  // Counts first and then forwards to the real DeleteObject, so the objects are still freed.
  ++Deletions()[object];
  return DeleteObject(object);
}
}  // namespace

// Saves the whole DialogSystem, so the destructor puts back every hook, not just deleteObject.
DeletionCounter::DeletionCounter() : m_Saved(Marrowstone::Setup::DialogSystemCalls()) {
  Deletions().clear();
  Marrowstone::Setup::DialogSystemCalls().deleteObject = &CountingDelete;
}

DeletionCounter::~DeletionCounter() { Marrowstone::Setup::DialogSystemCalls() = m_Saved; }

int DeletionCounter::CountOf(HGDIOBJ object) {
  auto it = Deletions().find(object);
  return it == Deletions().end() ? 0 : it->second;
}

int DeletionCounter::Total() {
  int total = 0;
  for (const auto& entry : Deletions()) total += entry.second;
  return total;
}

// Moves the file pointer to size-1 and writes one byte there, so the file length is exactly size.
// For 5 GiB, high is 1 and low is the lower 32 bits of size-1. With size 0 the file is just
// created empty.
bool WriteSparseFile(const std::string& path, std::uint64_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  if (size > 0) {
    LONG high = static_cast<LONG>((size - 1) >> 32);
    // INVALID_SET_FILE_POINTER can also be a genuine low half of a large offset. Clearing the
    // error first means only a non-zero GetLastError marks a failure.
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(file, static_cast<LONG>(static_cast<DWORD>(size - 1)), &high,
                                     FILE_BEGIN);
    DWORD written = 0;
    ok = !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) &&
         WriteFile(file, "x", 1, &written, nullptr) && written == 1;
  }
  CloseHandle(file);
  return ok;
}

#if defined(_WIN32)

CdromDrive::CdromDrive(const std::string&) {
  const DWORD drives = GetLogicalDrives();
  // Scans D to Z; A to C are never considered. Each letter is checked against its bit (letter -
  // 'A') in the mask of present drives.
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const std::string root = std::string(1, letter) + ":\\";
    if ((drives & (1u << (letter - 'A'))) && GetDriveTypeA(root.c_str()) == DRIVE_CDROM) {
      m_Letter = letter;
      return;
    }
  }
  m_Why = "no CD-ROM drive is configured here";
}

CdromDrive::~CdromDrive() = default;

bool MakeFolderLink(const std::string& link, const std::string& target) {
  return CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE &&
         (GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

#else

namespace {
// The POSIX path of a Windows path on drive Z: (the POSIX root), where the test folders are.
std::string PosixOf(const std::string& windows) {
  // Drops the two-character drive prefix and turns backslashes into slashes, so "Z:\\tmp\\a"
  // becomes "/tmp/a".
  std::string posix = windows.substr(2);
  for (char& c : posix) {
    if (c == '\\') c = '/';
  }
  return posix;
}
}  // namespace

bool MakeFolderLink(const std::string& link, const std::string& target) {
  return symlink(PosixOf(target).c_str(), PosixOf(link).c_str()) == 0;
}

// The layer's drive configuration: a folder of "<letter>:" links, with a "cdrom" file listing
// the CD-ROM letters, named by MS_WIN32_DRIVES.
CdromDrive::CdromDrive(const std::string& folder) {
  m_Drives = PosixOf(folder) + "/drives";
  // The drives folder gets a "q:" link back to folder and a cdrom file naming "q". If any step
  // fails, Why is set and Letter stays 0.
  if (mkdir(m_Drives.c_str(), 0755) != 0 || symlink(PosixOf(folder).c_str(), (m_Drives + "/q:").c_str()) != 0 ||
      !TestSupport::WriteFileBytes(folder + "\\drives\\cdrom", "q")) {
    m_Why = "cannot declare a CD-ROM drive";
    return;
  }
  m_Variable = std::make_unique<TestSupport::ScopedVariable>("MS_WIN32_DRIVES", m_Drives.c_str());
  // Q counts only when the variable was set and the layer really reports Q: as a CD-ROM.
  if (m_Variable->Set() && GetDriveTypeA("Q:\\") == DRIVE_CDROM) m_Letter = 'Q';
  else m_Why = "the declared CD-ROM drive is not reported as one";
}

CdromDrive::~CdromDrive() {
  // The environment variable is restored first; then the link, the list file and the folder are
  // removed in that order, so rmdir meets an empty folder.
  m_Variable.reset();
  unlink((m_Drives + "/q:").c_str());
  unlink((m_Drives + "/cdrom").c_str());
  rmdir(m_Drives.c_str());
}

#endif

}  // namespace DialogTest
