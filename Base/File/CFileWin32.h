// A thin owner of a Win32 file handle whose reads and writes move exact byte counts, retrying
// a failed transfer from where it began.
#pragma once

#include <cstdint>

#include "Platform/Win32.h"

namespace Marrowstone::Base::File {

// What identifies a file's present contents: its last-write and change times (file-time units).
// Every write, truncation, or another file moved into its place gives a new change time, unless
// it falls in the same clock tick as the one recorded; unlike the last-write time, the change
// time cannot be set back by ordinary means.
struct FileStamp {
  uint64_t lastWrite = 0;
  uint64_t change = 0;

  bool operator==(const FileStamp& other) const { return lastWrite == other.lastWrite && change == other.change; }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

class CFileWin32 {
 public:
  // Attempts a Read or Write makes before it gives up.
  static constexpr int kAttempts = 10;

  CFileWin32() = default;
  CFileWin32(const CFileWin32&) = delete;
  CFileWin32& operator=(const CFileWin32&) = delete;
  virtual ~CFileWin32();

  // Opens an existing file for reading, shared with other readers.
  bool OpenRead(const char* path);
  // Opens for reading and writing, exclusively; truncated when `createNew`, else created when
  // missing and positioned at the end (appending).
  bool OpenWrite(const char* path, bool createNew);
  void Close();
  bool IsOpen() const;

  // Size (low 32 bits); 0xFFFFFFFF when closed or on error.
  uint32_t GetSize() const;
  // SetFilePointer with FILE_BEGIN, FILE_CURRENT or FILE_END; false when closed or on error.
  bool Seek(int32_t distance, DWORD method);
  // Current position; 0 when closed or on error.
  uint32_t Tell() const;
  void Rewind();

  // Reads exactly `count` bytes; false (position back where it was, except when the file ends
  // with nothing read) when they cannot all be read.
  bool Read(void* buffer, uint32_t count);
  // Writes exactly `count` bytes; false (position back where it was) when they cannot.
  bool Write(const void* buffer, uint32_t count);

  // The open file's stamp; false when closed, on error, or when the file system keeps no change
  // time (FAT), so that nothing can be concluded from it.
  bool GetStamp(FileStamp& stamp) const;

  void SetWriteThrough(bool writeThrough) { m_WriteThrough = writeThrough; }
  bool IsWritable() const { return m_Writable; }

 private:
  // One read attempt; `done` is set when the attempt settles the result.
  bool ReadAttempt(unsigned char* buffer, uint32_t count, uint32_t start, bool& done);

  // Returns to an absolute position taken from Tell.
  void SeekTo(uint32_t position);

  HANDLE m_Handle = nullptr;
  bool m_WriteThrough = false;
  bool m_Writable = false;
};

}  // namespace Marrowstone::Base::File
