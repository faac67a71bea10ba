/*
 * Measures the add-on for the install-location dialog: the file list from a recursive enumeration
 * is handed to a second pass that looks each path up again and adds its size, and the byte total
 * is turned into whole-megabyte text.
 */
#include "setup/RequiredSize.h"


#include "Base/File/CEnumFilename.h"
#include "System/CFindFile.h"
#include "System/SystemQueries.h"
#include "Texts/DialogTexts.h"
#include "setup/DialogSystem.h"

namespace Marrowstone::Setup {

std::vector<std::string> ListAddOnFiles(const std::string& folder) {
  Base::File::CEnumFilename files;
  files.Enumerate(folder, "*.*", true);
  return files.TakeAll();
}

std::uint64_t SumFileSizes(const std::vector<std::string>& paths) {
  const auto findOne = DialogSystemCalls().findOne;
  std::uint64_t total = 0;
  for (const std::string& path : paths) {
    WIN32_FIND_DATAA data;
    if (!findOne(path, data)) continue;
    // Joins the two 32-bit halves, so a 5 GiB file (high 1, low 0x40000000) counts fully.
    total += (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  return total;
}

std::uint64_t RequiredBytesOf(const std::string& folder) {
  return SumFileSizes(ListAddOnFiles(folder));
}

std::string MegabytesText(std::uint64_t bytes) {
  const std::uint64_t megabytes = bytes / 1024 / 1024;
  return FormatText(DialogTexts::SIZE_FORMAT,
                    static_cast<int>(static_cast<std::uint32_t>(megabytes)));
}

}  // namespace Marrowstone::Setup
