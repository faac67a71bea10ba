/*
 * Forwards every IFile call to a CFileImpl made fresh by each Create or Load and deleted by Close;
 * with none present, calls return 0 or false or do nothing.
 */
#include "Base/File/CFile.h"

#include <new>

#include "Base/File/CFileImpl.h"

namespace Marrowstone::Base::File {

CFile::~CFile() { Close(); }

bool CFile::Create(const char* path, bool createNew) {
  Close();
  // The nothrow form turns an allocation failure into a false result instead of an exception.
  m_Impl = new (std::nothrow) CFileImpl;
  return m_Impl != nullptr && m_Impl->Create(path, createNew);
}

int CFile::Load(const char* path) {
  Close();
  m_Impl = new (std::nothrow) CFileImpl;
  if (m_Impl != nullptr && m_Impl->Load(path) == 1) return 1;
  // Deleting the failed reader makes IsOpen false and Source None.
  Close();
  return 0;
}

FileSource CFile::Source() const { return m_Impl ? m_Impl->Source() : FileSource::None; }

void CFile::Close() {
  delete m_Impl;
  m_Impl = nullptr;
}

uint32_t CFile::Read(void* buffer, uint32_t size, uint32_t count) {
  return m_Impl ? m_Impl->Read(buffer, size, count) : 0;
}

uint32_t CFile::Write(const void* buffer, uint32_t size, uint32_t count) {
  return m_Impl ? m_Impl->Write(buffer, size, count) : 0;
}

uint32_t CFile::GetSize() { return m_Impl ? m_Impl->GetSize() : 0; }

bool CFile::Seek(int32_t offset, int origin) { return m_Impl && m_Impl->Seek(offset, origin); }

uint32_t CFile::Tell() { return m_Impl ? m_Impl->Tell() : 0; }

void CFile::Rewind() {
  if (m_Impl) m_Impl->Rewind();
}

bool CFile::IsOpen() { return m_Impl && m_Impl->IsOpen(); }

}  // namespace Marrowstone::Base::File
