#include "setup/RequiredSize.h"

#include <cstring>

#include "System/CFindFile.h"
#include "System/SystemQueries.h"
#include "Texts/DialogTexts.h"
#include "setup/DialogSystem.h"

namespace Marrowstone::Setup {

namespace {

// Lists the files under the folder whose paths begin with `prefix` (empty, or the folder with a
// separator after it), descending into sub-folders with the prefix grown in place. A found name
// holds no separator, so prefix + name is the collapsed join of folder and name.
void ListInto(std::string& prefix, std::vector<std::string>& paths) {
  const size_t length = prefix.size();
  Base::File::CFindFile finder;
  WIN32_FIND_DATAA data;
  prefix += "*.*";
  const bool found = finder.Find(prefix, data);
  prefix.resize(length);
  if (!found) return;
  do {
    if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) continue;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      paths.emplace_back(prefix).append(data.cFileName);
    } else if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      prefix.append(data.cFileName).push_back('\\');
      ListInto(prefix, paths);
      prefix.resize(length);
    }
  } while (finder.FindNext(data));
}

}  // namespace

std::vector<std::string> ListAddOnFiles(const std::string& folder) {
  std::vector<std::string> paths;
  std::string prefix = folder.empty() ? std::string() : CollapseBackslashes(ToBackslashes(folder + "\\"));
  ListInto(prefix, paths);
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
