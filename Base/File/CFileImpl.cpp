/*
 * Owns one concrete IFile in m_Impl and forwards every call to it. Create always makes a
 * CNormalFile at the full path. Load builds the full path while critical-error boxes are
 * suppressed, then SelectImplementation tries the plain file, the single compressed file and the
 * archive member in turn, keeping the first one found and recording which kind in m_Source.
 */
#include "Base/File/CFileImpl.h"

#include <new>

#include "Base/File/CNormalFile.h"
#include "Base/File/CZipArchiveFile.h"
#include "Base/File/CZipSingleFile.h"
#include "Base/File/FilePaths.h"
#include "Base/Thread/DebugReport.h"
#include "Platform/Win32.h"
#include "Texts/FileTexts.h"

namespace Marrowstone::Base::File {

CFileImpl::~CFileImpl() { Close(); }

bool CFileImpl::Create(const char* path, bool createNew) {
  Close();
  // A null path becomes the empty string, so both GetFullPath and the trace get a valid string.
  const std::string caller = path ? path : "";
  m_Impl = new (std::nothrow) CNormalFile;
  if (m_Impl != nullptr && m_Impl->Create(Paths::GetFullPath(caller).c_str(), createNew)) {
    return true;
  }
  Thread::DebugReport(Texts::CREATE_FAILED, caller.c_str());
  Close();
  return false;
}

int CFileImpl::Load(const char* path) {
  Close();
  // Fails before any lookup, with no reader present.
  if (path == nullptr || *path == '\0') return 0;

  // Critical-error boxes off while the file is looked for, restored on every way out.
  class NonErrMes {
   public:
    // SetErrorMode returns the previous mode; the destructor puts it back when the guard leaves
    // scope, on each of the three returns below.
    NonErrMes() : m_Previous(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    virtual ~NonErrMes() { SetErrorMode(m_Previous); }

   private:
    UINT m_Previous;
  } guard;

  const std::string full = Paths::GetFullPath(path);
  if (full.empty()) return 0;
  if (SelectImplementation(full)) return 1;
  Close();
  return 0;
}

bool CFileImpl::SelectImplementation(const std::string& fullPath) {
  Close();
  auto* normal = new (std::nothrow) CNormalFile;
  if (normal == nullptr) return false;
  const Paths::Presence plain = Paths::OpenIfPresent(*normal, fullPath);
  if (plain == Paths::Presence::Opened || plain == Paths::Presence::Present) {
    // A plain file that is there but cannot be opened still hides the packed forms.
    m_Impl = normal;
    m_Source = FileSource::Plain;
    return plain == Paths::Presence::Opened;
  }
  delete normal;
  // The single compressed file lies in the plain file's folder: no folder, no file.
  if (plain != Paths::Presence::FolderAbsent) {
    auto* single = new (std::nothrow) CZipSingleFile;
    if (single == nullptr) return false;
    const CZipSingleFile::Found found = single->LoadIfFound(fullPath.c_str());
    if (found != CZipSingleFile::Found::No) {
      m_Impl = single;
      m_Source = FileSource::Compressed;
      return found == CZipSingleFile::Found::Loaded;
    }
    delete single;
  }
  m_Impl = new (std::nothrow) CZipArchiveFile;
  // Set even if the allocation below fails; Source() still reports None then, since m_Impl is
  // null.
  m_Source = FileSource::Archive;
  // On failure the reader stays in m_Impl until Load's Close deletes it.
  return m_Impl != nullptr && m_Impl->Load(fullPath.c_str()) == 1;
}

void CFileImpl::Close() {
  delete m_Impl;
  m_Impl = nullptr;
}

uint32_t CFileImpl::Read(void* buffer, uint32_t size, uint32_t count) {
  return m_Impl ? m_Impl->Read(buffer, size, count) : 0;
}

uint32_t CFileImpl::Write(const void* buffer, uint32_t size, uint32_t count) {
  return m_Impl ? m_Impl->Write(buffer, size, count) : 0;
}

uint32_t CFileImpl::GetSize() { return m_Impl ? m_Impl->GetSize() : 0; }

bool CFileImpl::Seek(int32_t offset, int origin) { return m_Impl && m_Impl->Seek(offset, origin); }

uint32_t CFileImpl::Tell() { return m_Impl ? m_Impl->Tell() : 0; }

void CFileImpl::Rewind() {
  if (m_Impl) m_Impl->Rewind();
}

bool CFileImpl::IsOpen() { return m_Impl && m_Impl->IsOpen(); }

}  // namespace Marrowstone::Base::File
