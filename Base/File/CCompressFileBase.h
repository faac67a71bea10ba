// A read-only file whose whole content is decompressed into memory at Load; reads, seeks and
// size queries then work on that memory.
#pragma once

#include "Base/File/CZip.h"
#include "Base/File/IFile.h"

namespace Marrowstone::Base::File {

class CCompressFileBase : public IFile {
 public:
  CCompressFileBase() = default;
  CCompressFileBase(const CCompressFileBase&) = delete;
  CCompressFileBase& operator=(const CCompressFileBase&) = delete;
  ~CCompressFileBase() override;

  // Not supported: false, with a trace.
  bool Create(const char* path, bool createNew) override;
  // Closes, loads through _Load and rewinds; _Load's result.
  int Load(const char* path) override;
  void Close() override;
  // Copies whole elements from the current position; at or beyond the end nothing is copied.
  uint32_t Read(void* buffer, uint32_t size, uint32_t count) override;
  // Not supported: 0, with a trace.
  uint32_t Write(const void* buffer, uint32_t size, uint32_t count) override;
  uint32_t GetSize() override;
  // Any position may be set (no range check); reading there gives nothing.
  bool Seek(int32_t offset, int origin) override;
  uint32_t Tell() override;
  void Rewind() override;
  bool IsOpen() override;

 protected:
  // Loads the member named by the absolute `path`: 1 loaded, 0 or -1 not.
  virtual int _Load(const char* path) = 0;
  // Frees the decompressed bytes and clears m_Zip's input.
  virtual void ResetZip();

  // Takes m_Zip's output as the file's content, positioned at the start.
  void TakeZipOutput();

  // Reads the blob of `size` bytes at `offset` of `file` and inflates it into the content.
  // 1 on success; otherwise `failure`, closed. When the blob's buffer cannot be had,
  // `allocationTrace` is traced with `path` and the size.
  int LoadBlob(IFile& file, uint32_t offset, uint32_t size, const char* allocationTrace,
               const char* path, int failure);

  unsigned char* m_Data = nullptr;  // belongs to m_Zip
  uint32_t m_Size = 0;
  unsigned char* m_Cursor = nullptr;
  uint32_t m_Position = 0;
  CZip m_Zip;

 private:
  void PlaceCursor();
};

}  // namespace Marrowstone::Base::File
