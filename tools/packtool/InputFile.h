// A file of the pack tool's input, read in pieces.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Win32.h"

namespace PackTool {

// Told of every byte read from an input (progress shown by bytes); used from one thread.
class ReadCounter {
 public:
  virtual void Count(uint64_t bytes) = 0;

 protected:
  ~ReadCounter() = default;
};

// A file opened for reading in pieces, with 64-bit positions.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (m_Handle != INVALID_HANDLE_VALUE) CloseHandle(m_Handle);
  }
  // Opens a file (not a device: reading one may never end).
  bool Open(const std::string& path) {
    m_Handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (m_Handle == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(m_Handle) != FILE_TYPE_DISK) {
      CloseHandle(m_Handle);
      m_Handle = INVALID_HANDLE_VALUE;
      SetLastError(ERROR_BAD_DEV_TYPE);
      return false;
    }
    DWORD high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = GetFileSize(m_Handle, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
    m_Size = uint64_t{high} << 32 | low;
    return true;
  }
  uint64_t Size() const { return m_Size; }
  bool SeekTo(uint64_t position) {
    LONG high = static_cast<LONG>(position >> 32);
    SetLastError(NO_ERROR);
    return SetFilePointer(m_Handle, static_cast<LONG>(static_cast<uint32_t>(position)), &high, FILE_BEGIN) !=
               INVALID_SET_FILE_POINTER ||
           GetLastError() == NO_ERROR;
  }
  // Reads up to `size` bytes; `got` 0 at the end.
  bool ReadSome(void* buffer, uint32_t size, uint32_t& got) {
    DWORD read = 0;
    const bool ok = ReadFile(m_Handle, buffer, size, &read, nullptr) != FALSE;
    got = read;
    if (m_Counter) m_Counter->Count(read);
    return ok;
  }
  // Counts every byte read on `counter` (none: null).
  void CountOn(ReadCounter* counter) { m_Counter = counter; }
  bool ReadExactly(void* buffer, uint32_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
      uint32_t got = 0;
      if (!ReadSome(bytes, size, got) || got == 0) return false;
      bytes += got;
      size -= got;
    }
    return true;
  }

 private:
  HANDLE m_Handle = INVALID_HANDLE_VALUE;
  uint64_t m_Size = 0;
  ReadCounter* m_Counter = nullptr;
};

}  // namespace PackTool
