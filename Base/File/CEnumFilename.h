// Collects the paths of all files below a folder that match a pattern, optionally descending
// into sub-folders (depth-first, in the order the system delivers names).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Marrowstone::Base::File {

class CEnumFilename {
 public:
  CEnumFilename();
  virtual ~CEnumFilename();

  // Empties the list, then adds the files of folder matching pattern (and, with descend, those
  // of every sub-folder whose name matches the pattern, right where the sub-folder is met; links
  // to folders are not entered).
  // Paths are folder + "\" + name with '/' turned into '\' and doubled backslashes collapsed;
  // for an empty folder they are bare names relative to the current folder.
  void Enumerate(const std::string& folder, const std::string& pattern, bool descend);
  // The number of paths found.
  std::size_t Count() const { return m_Names.size(); }
  // The path at index (below Count(); the empty string beyond it).
  std::string Get(std::size_t index) const;
  // Hands the whole list over, leaving it empty.
  std::vector<std::string> TakeAll() { return std::move(m_Names); }

 private:
  void EnumerateInto(const std::string& folder, const std::string& pattern, bool descend);

  std::vector<std::string> m_Names;
};

}  // namespace Marrowstone::Base::File
