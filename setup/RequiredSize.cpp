#include "setup/RequiredSize.h"

#include <cstring>

#include "System/CFindFile.h"
#include "System/SystemQueries.h"
#include "Texts/DialogTexts.h"
#include "setup/DialogSystem.h"

namespace Marrowstone::Setup {

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  return CollapseBackslashes(ToBackslashes(folder.empty() ? name : folder + "\\" + name));
}

void ListInto(const std::string& folder, std::vector<std::string>& paths) {
  Base::File::CFindFile finder;
  WIN32_FIND_DATAA data;
  if (!finder.Find(Join(folder, "*.*"), data)) return;
  do {
    if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) continue;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      paths.push_back(Join(folder, data.cFileName));
    } else if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      ListInto(Join(folder, data.cFileName), paths);
    }
  } while (finder.FindNext(data));
}

}  // namespace

std::vector<std::string> ListAddOnFiles(const std::string& folder) {
  std::vector<std::string> paths;
  ListInto(folder, paths);
  return paths;
}

std::uint64_t SumFileSizes(const std::vector<std::string>& paths) {
  const auto findOne = DialogSystemCalls().findOne;
  std::uint64_t total = 0;
  for (const std::string& path : paths) {
    WIN32_FIND_DATAA data;
    if (!findOne(path, data)) continue;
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
