// Writes a new version of a file beside it and then moves it over the file, so that the file is
// never seen truncated or half-written. The one way the tools and the record file replace files.
//
// The new version is written to "<target>.<process id>.new". Commit moves it over the target;
// a failed write, Abandon, the writer's end without Commit, and the end of the process by
// Ctrl+C, closing its console or terminal, SIGINT, SIGTERM or SIGHUP remove it and leave the
// target as it was.
//
// Only a regular file is replaced: a target that is a DOS device name (in any letter case, with
// any extension) or that exists as anything but a regular file (a device, a folder, a pipe) is
// refused before anything is written, with ERROR_BAD_DEV_TYPE, ERROR_ACCESS_DENIED or
// ERROR_INVALID_PARAMETER.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Win32.h"

namespace Marrowstone::Base::File {

class CReplacingWriter {
 public:
  CReplacingWriter() = default;
  CReplacingWriter(const CReplacingWriter&) = delete;
  CReplacingWriter& operator=(const CReplacingWriter&) = delete;
  virtual ~CReplacingWriter();

  // ERROR_SUCCESS when `target` may be replaced (missing or a regular file), else why not.
  static DWORD CheckTarget(const std::string& target);

  // Checks the target and creates the new file (with `attributes`, e.g. FILE_ATTRIBUTE_HIDDEN).
  bool Begin(const std::string& target, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
  // Writes at the current position.
  bool Write(const void* data, uint32_t size);
  // Moves to an absolute position (up to 4 GiB and beyond).
  bool SeekTo(uint64_t position);
  // Flushes and closes the new file and moves it over the target. Without `replace`, a target
  // that exists by then is kept and this fails with ERROR_ALREADY_EXISTS. The new file is
  // removed on failure.
  bool Commit(bool replace = true);
  // Closes and removes the new file; the target stays as it was.
  void Abandon();

  // The Win32 error of the last failure, and what failed ("cannot create X: ...").
  DWORD Error() const { return m_Error; }
  const std::string& Target() const { return m_Target; }
  const std::string& TemporaryPath() const { return m_Temporary; }

 private:
  bool Fail(DWORD error);

  std::string m_Target;
  std::string m_Temporary;
  HANDLE m_Handle = INVALID_HANDLE_VALUE;
  DWORD m_Error = ERROR_SUCCESS;
};

}  // namespace Marrowstone::Base::File
