// Chooses, per opened path, the concrete reader (plain file, single compressed file or archive
// member) and owns it.
#pragma once

#include <string>

#include "Base/File/FileSource.h"
#include "Base/File/IFile.h"

namespace Marrowstone::Base::File {

class CFileImpl : public IFile {
 public:
  CFileImpl() = default;
  CFileImpl(const CFileImpl&) = delete;
  CFileImpl& operator=(const CFileImpl&) = delete;
  ~CFileImpl() override;

  // Always a plain file, at GetFullPath(path).
  bool Create(const char* path, bool createNew) override;
  // The plain file when it exists, else the single compressed file when there is one, else the
  // member of the nearest enclosing archive. 1 when loaded, else 0 (closed). Critical-error
  // boxes are off meanwhile, so a drive without its disk fails instead of asking.
  int Load(const char* path) override;
  void Close() override;
  uint32_t Read(void* buffer, uint32_t size, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t size, uint32_t count) override;
  uint32_t GetSize() override;
  bool Seek(int32_t offset, int origin) override;
  uint32_t Tell() override;
  void Rewind() override;
  bool IsOpen() override;

  // Which reader Load chose (None when nothing is loaded).
  FileSource Source() const { return m_Impl ? m_Source : FileSource::None; }

 private:
  // Replaces the concrete reader with the kind that `fullPath` calls for and loads it: the plain
  // file when one is there, else the single compressed file when there is one, else the member
  // of the nearest enclosing archive. Each candidate is opened as it is looked for.
  bool SelectImplementation(const std::string& fullPath);

  IFile* m_Impl = nullptr;
  FileSource m_Source = FileSource::None;
};

}  // namespace Marrowstone::Base::File
