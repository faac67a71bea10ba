#include "Base/File/CEnumFilename.h"

#include <cstring>

#include "System/CFindFile.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Base::File {

namespace {

std::string Normalised(const std::string& path) {
  return Setup::CollapseBackslashes(Setup::ToBackslashes(path));
}

std::string Join(const std::string& folder, const std::string& name) {
  return Normalised(folder.empty() ? name : folder + "\\" + name);
}

}  // namespace

CEnumFilename::CEnumFilename() = default;

CEnumFilename::~CEnumFilename() = default;

void CEnumFilename::Enumerate(const std::string& folder, const std::string& pattern, bool descend) {
  m_Names.clear();
  EnumerateInto(folder, pattern, descend);
}

std::string CEnumFilename::Get(std::size_t index) const {
  return index < m_Names.size() ? m_Names[index] : std::string();
}

void CEnumFilename::EnumerateInto(const std::string& folder, const std::string& pattern,
                                  bool descend) {
  CFindFile finder;
  WIN32_FIND_DATAA data;
  if (!finder.Find(Join(folder, pattern), data)) return;
  // A found name holds no separator, so Join(folder, name) is this prefix followed by the name:
  // one normalisation per folder, not one per file.
  const std::string prefix = folder.empty() ? std::string() : Normalised(folder + "\\");
  do {
    if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) continue;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      m_Names.emplace_back(prefix).append(data.cFileName);
    } else if (descend && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      // A sub-folder of the current folder (empty folder) is the bare name, as its files are:
      // "\name" would be a folder at the root of the drive. A link to a folder is not entered:
      // it may lead back up the tree, and the walk would never end.
      EnumerateInto(prefix + data.cFileName, pattern, descend);
    }
  } while (finder.FindNext(data));
  finder.Close();
}

}  // namespace Marrowstone::Base::File
