/*
 * Wraps one FindFirstFileA search handle: Find opens it, FindNext walks it, and Close, a new Find
 * or destruction releases it.
 */
#include "System/CFindFile.h"

namespace Marrowstone::Base::File {

CFindFile::CFindFile() : m_Handle(nullptr) {}

CFindFile::~CFindFile() { Close(); }

bool CFindFile::Find(const std::string& pattern, WIN32_FIND_DATAA& data) {
  Close();
  HANDLE handle = FindFirstFileA(pattern.c_str(), &data);
  // On failure m_Handle stays null, since Close already ran before the call.
  if (handle == INVALID_HANDLE_VALUE) return false;
  m_Handle = handle;
  return true;
}

bool CFindFile::Exists(const std::string& path) {
  WIN32_FIND_DATAA data;
  return Find(path, data);
}

bool CFindFile::FindNext(WIN32_FIND_DATAA& data) {
  if (!m_Handle) return false;
  return FindNextFileA(m_Handle, &data) != FALSE;
}

void CFindFile::Close() {
  if (!m_Handle) return;
  FindClose(m_Handle);
  m_Handle = nullptr;
}

}  // namespace Marrowstone::Base::File
