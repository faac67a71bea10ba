// The file facade that callers place on the stack: reads a plain file or, when the plain file is
// missing, a packed one (".pak"); writes always go to a plain file.
#pragma once

#include "Base/File/FileSource.h"
#include "Base/File/IFile.h"

namespace Marrowstone::Base::File {

class CFileImpl;

class CFile : public IFile {
 public:
  CFile() = default;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  ~CFile() override;

  bool Create(const char* path, bool createNew) override;
  // 1 when loaded, else 0 (the file is then closed).
  int Load(const char* path) override;
  void Close() override;
  uint32_t Read(void* buffer, uint32_t size, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t size, uint32_t count) override;
  uint32_t GetSize() override;
  bool Seek(int32_t offset, int origin) override;
  uint32_t Tell() override;
  void Rewind() override;
  bool IsOpen() override;

  // Where the loaded content comes from (None when nothing is loaded).
  FileSource Source() const;

 private:
  CFileImpl* m_Impl = nullptr;
};

}  // namespace Marrowstone::Base::File
