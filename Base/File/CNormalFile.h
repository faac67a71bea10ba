// A plain file on disk.
#pragma once

#include "Base/File/CFileWin32.h"
#include "Base/File/IFile.h"

namespace Marrowstone::Base::File {

class CNormalFile : public IFile {
 public:
  CNormalFile() = default;
  ~CNormalFile() override = default;

  bool Create(const char* path, bool createNew) override;
  int Load(const char* path) override;
  void Close() override;
  // Reads whole elements; when the request runs past the end, the bytes that remain are read
  // (a trailing part of an element included) and the whole elements among them are counted.
  uint32_t Read(void* buffer, uint32_t size, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t size, uint32_t count) override;
  uint32_t GetSize() override;
  bool Seek(int32_t offset, int origin) override;
  uint32_t Tell() override;
  void Rewind() override;
  bool IsOpen() override;

  bool GetStamp(FileStamp& stamp) const { return m_File.GetStamp(stamp); }

 private:
  CFileWin32 m_File;
};

}  // namespace Marrowstone::Base::File
