/*
 * Holds the settings as key and value pairs in file order. Lookups scan them and stop at the first
 * equal key, so a repeated key answers its first line's value, and a null key is looked up as the
 * empty string.
 */
#include "Base/AppFrame/CInitializerScript.h"

#include "Base/File/CScriptReader.h"

namespace Marrowstone::Base::AppFrame {

CInitializerScript::CInitializerScript() { LoadScript("cfg\\init.ini"); }

bool CInitializerScript::LoadScript(const char* path) {
  // Cleared first, so a failed open leaves no entries.
  m_Entries.clear();
  File::CScriptReader reader;
  if (!reader.Open(path)) return false;
  std::string fields[2];
  while (reader.ReadFields(fields, 2)) m_Entries.emplace_back(fields[0], fields[1]);
  return true;
}

std::string CInitializerScript::GetValue(const char* key) const {
  const std::string wanted = key ? key : "";
  for (const auto& entry : m_Entries) {
    if (entry.first == wanted) return entry.second;
  }
  return "";
}

bool CInitializerScript::HasKey(const char* key) const {
  const std::string wanted = key ? key : "";
  for (const auto& entry : m_Entries) {
    if (entry.first == wanted) return true;
  }
  return false;
}

}  // namespace Marrowstone::Base::AppFrame
