/*
 * Wraps one Win32 HANDLE, kept null whenever no file is open (INVALID_HANDLE_VALUE is turned into
 * null right after CreateFileA). Read and Write note the start position with Tell and make up to
 * kAttempts tries, seeking back to that start with SeekTo after each unsettled try, so a retry
 * transfers the same range again from the buffer's beginning. GetStamp reads both times from
 * FileBasicInfo.
 */
#include "Base/File/CFileWin32.h"

namespace Marrowstone::Base::File {

CFileWin32::~CFileWin32() { Close(); }

bool CFileWin32::OpenRead(const char* path) {
  Close();
  m_Handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_Handle == INVALID_HANDLE_VALUE) {
    m_Handle = nullptr;
    return false;
  }
  return true;
}

bool CFileWin32::OpenWrite(const char* path, bool createNew) {
  Close();
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (m_WriteThrough) flags |= FILE_FLAG_WRITE_THROUGH;
  // Share mode 0: while open, no other handle on the file can be had.
  m_Handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         createNew ? CREATE_ALWAYS : OPEN_ALWAYS, flags, nullptr);
  if (m_Handle == INVALID_HANDLE_VALUE) {
    m_Handle = nullptr;
    return false;
  }
  if (createNew) {
    // A truncated file starts at 0; an existing one is positioned at its end so writes append.
    Seek(0, FILE_BEGIN);
  } else {
    Seek(0, FILE_END);
  }
  m_Writable = true;
  return true;
}

void CFileWin32::Close() {
  if (m_Handle != nullptr) CloseHandle(m_Handle);
  m_Handle = nullptr;
  m_Writable = false;
}

bool CFileWin32::IsOpen() const { return m_Handle != nullptr && m_Handle != INVALID_HANDLE_VALUE; }

uint32_t CFileWin32::GetSize() const {
  // GetFileSize with no high part gives only the low 32 bits, and 0xFFFFFFFF on error.
  if (!IsOpen()) return 0xFFFFFFFFu;
  return GetFileSize(m_Handle, nullptr);
}

bool CFileWin32::Seek(int32_t distance, DWORD method) {
  if (!IsOpen()) return false;
  return SetFilePointer(m_Handle, distance, nullptr, method) != INVALID_SET_FILE_POINTER;
}

uint32_t CFileWin32::Tell() const {
  if (!IsOpen()) return 0;
  const DWORD position = SetFilePointer(m_Handle, 0, nullptr, FILE_CURRENT);
  return position == INVALID_SET_FILE_POINTER ? 0 : position;
}

bool CFileWin32::GetStamp(FileStamp& stamp) const {
  if (!IsOpen()) return false;
  FILE_BASIC_INFO basic;
  // A zero change time is taken to mean the file system keeps none.
  if (!GetFileInformationByHandleEx(m_Handle, FileBasicInfo, &basic, sizeof basic) || basic.ChangeTime.QuadPart == 0) {
    return false;
  }
  stamp.lastWrite = static_cast<uint64_t>(basic.LastWriteTime.QuadPart);
  stamp.change = static_cast<uint64_t>(basic.ChangeTime.QuadPart);
  return true;
}

void CFileWin32::SeekTo(uint32_t position) {
  // With a high part the distance is unsigned, so positions of 2 GiB and more come back too.
  LONG high = 0;
  // Example: 0x90000000 becomes a negative LONG, but with the zero high part the distance is
  // 0x0000000090000000.
  SetFilePointer(m_Handle, static_cast<LONG>(position), &high, FILE_BEGIN);
}

void CFileWin32::Rewind() {
  if (IsOpen()) Seek(0, FILE_BEGIN);
}

bool CFileWin32::ReadAttempt(unsigned char* buffer, uint32_t count, uint32_t start, bool& done) {
  done = false;
  DWORD got = 0;
  if (!ReadFile(m_Handle, buffer, count, &got, nullptr)) return false;
  if (got == count) {
    done = true;
    return true;
  }
  // A short read that stopped at the end of the file rewinds to `start` and ends Read with no
  // retry.
  if (Tell() == GetSize()) {
    // The file ended before `count` bytes: no point in trying again.
    SeekTo(start);
    done = true;
    return false;
  }
  // Nothing read yet not at the end: settled as false, the position left where it is.
  if (got == 0) {
    done = true;
    return false;
  }
  uint32_t total = got;
  // Gathers the rest of a partial read: with count 100 and 40 bytes got, the next call asks for 60
  // at buffer + 40.
  for (;;) {
    got = 0;
    // A failing ReadFile leaves `done` false, so Read seeks back and tries again.
    if (!ReadFile(m_Handle, buffer + total, count - total, &got, nullptr)) return false;
    total += got;
    if (total >= count) {
      done = true;
      return true;
    }
    // The end reached mid-way is not settled either: Read rewinds and retries the whole count.
    if (Tell() == GetSize()) return false;
    if (got == 0) {
      done = true;
      return false;
    }
  }
}

bool CFileWin32::Read(void* buffer, uint32_t count) {
  if (!IsOpen()) return false;
  const uint32_t start = Tell();
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool done = false;
    const bool ok = ReadAttempt(bytes, count, start, done);
    if (done) return ok;
    SeekTo(start);
  }
  return false;
}

bool CFileWin32::Write(const void* buffer, uint32_t count) {
  if (!IsOpen()) return false;
  // Succeeds without calling WriteFile.
  if (count == 0) return true;
  const uint32_t start = Tell();
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    uint32_t total = 0;
    DWORD written = 0;
    // Stops on a failing call or on one that writes nothing; partial writes are summed until all
    // `count` bytes are out.
    while (WriteFile(m_Handle, bytes + total, count - total, &written, nullptr) && written > 0) {
      total += written;
      if (total >= count) return true;
      written = 0;
    }
    // The next attempt starts at the same position, so it overwrites whatever the failed one
    // wrote.
    SeekTo(start);
  }
  return false;
}

}  // namespace Marrowstone::Base::File
