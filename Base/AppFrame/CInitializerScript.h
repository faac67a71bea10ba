// The program's settings, read once from "cfg\init.ini": lines of a key, a separator (a run of
// blanks or one comma) and a value, in Shift-JIS. GetValue answers the first line's value.
#pragma once

#include <list>
#include <string>
#include <utility>

namespace Marrowstone::Base::AppFrame {

class CInitializerScript {
 public:
  // Reads "cfg\init.ini" relative to the current folder; a missing file leaves no entries.
  CInitializerScript();
  CInitializerScript(const CInitializerScript&) = delete;
  CInitializerScript& operator=(const CInitializerScript&) = delete;
  virtual ~CInitializerScript() = default;

  // Replaces the entries with those of the file at `path` (through CFile, so it may be packed).
  // False, with no entries, when the file cannot be opened.
  bool LoadScript(const char* path);

  // The value of the first entry whose key equals `key` byte for byte; "" when there is none.
  std::string GetValue(const char* key) const;
  // Whether a line with that key exists (its value may still be empty).
  bool HasKey(const char* key) const;

 private:
  std::list<std::pair<std::string, std::string>> m_Entries;  // in file order
};

}  // namespace Marrowstone::Base::AppFrame
