// Existence tests and walks over the matches of one wildcard pattern (FindFirstFileA).
#pragma once

#include <string>

#include "Platform/Win32.h"

namespace Marrowstone::Base::File {

class CFindFile {
 public:
  CFindFile();
  virtual ~CFindFile();
  CFindFile(const CFindFile&) = delete;
  CFindFile& operator=(const CFindFile&) = delete;

  // Closes any open search and starts one on pattern. On success the search stays open for
  // FindNext and data holds the first match; on failure no search is held.
  bool Find(const std::string& pattern, WIN32_FIND_DATAA& data);
  // True when a file or folder of that name exists (for a pattern: when anything matches).
  // The search stays open until the next Find, Close or destruction.
  bool Exists(const std::string& path);
  // The next match of the open search; false when none is open or no further match exists.
  bool FindNext(WIN32_FIND_DATAA& data);
  // Ends the open search, if any.
  void Close();
  // True while a search is held.
  bool IsOpen() const { return m_Handle != nullptr; }

 private:
  HANDLE m_Handle;  // the FindFirstFileA handle; null when no search is open
};

}  // namespace Marrowstone::Base::File
