// The file interface: plain files and packed members are read (and plain files written) through
// these operations. Sizes and positions are 32-bit.
#pragma once

#include <cstdint>

namespace Marrowstone::Base::File {

class IFile {
 public:
  // Opens `path` for writing, truncated when `createNew`, else appending.
  virtual bool Create(const char* path, bool createNew) = 0;
  // Opens `path` for reading: 1 when loaded; 0 or -1 when not.
  virtual int Load(const char* path) = 0;
  virtual void Close() = 0;
  // Reads up to `count` elements of `size` bytes; returns the number of whole elements read.
  virtual uint32_t Read(void* buffer, uint32_t size, uint32_t count) = 0;
  // Writes `count` elements of `size` bytes; returns `count`, or 0 on failure.
  virtual uint32_t Write(const void* buffer, uint32_t size, uint32_t count) = 0;
  // Size in bytes.
  virtual uint32_t GetSize() = 0;
  // origin 0: from the start, 1: from the current position, 2: from the end.
  virtual bool Seek(int32_t offset, int origin) = 0;
  virtual uint32_t Tell() = 0;
  virtual void Rewind() = 0;
  virtual bool IsOpen() = 0;
  virtual ~IFile() = default;
};

}  // namespace Marrowstone::Base::File
