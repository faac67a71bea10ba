#include "Base/File/CReplacingWriter.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Base/File/FilePaths.h"

namespace Marrowstone::Base::File {

namespace {

// What opening a pipe or socket fails with: ERROR_NO_SUCH_DEVICE, which some headers lack.
constexpr DWORD kNoSuchDevice = 433;

// The new files of every live writer, removed when the process is ended by a console event or
// signal. Never destroyed: the handler may run while statics are torn down.
struct Pending {
  std::mutex lock;
  std::vector<std::string> paths;
  bool handlerAdded = false;
};

Pending& PendingFiles() {
  static Pending* pending = new Pending;
  return *pending;
}

BOOL WINAPI RemovePendingFiles(DWORD) {
  Pending& pending = PendingFiles();
  std::lock_guard<std::mutex> guard(pending.lock);
  for (const std::string& path : pending.paths) DeleteFileA(path.c_str());
  pending.paths.clear();
  return FALSE;  // the process still ends as it would have
}

void AddPending(const std::string& path) {
  Pending& pending = PendingFiles();
  std::lock_guard<std::mutex> guard(pending.lock);
  if (!pending.handlerAdded) pending.handlerAdded = SetConsoleCtrlHandler(RemovePendingFiles, TRUE) != FALSE;
  pending.paths.push_back(path);
}

void DropPending(const std::string& path) {
  Pending& pending = PendingFiles();
  std::lock_guard<std::mutex> guard(pending.lock);
  const auto found = std::find(pending.paths.begin(), pending.paths.end(), path);
  if (found != pending.paths.end()) pending.paths.erase(found);
}

// The last component of a path (Shift-JIS aware).
std::string LastComponent(const std::string& path) {
  std::string folder, file;
  Paths::SplitPath(path, folder, file);
  return file;
}

}  // namespace

CReplacingWriter::~CReplacingWriter() { Abandon(); }

DWORD CReplacingWriter::CheckTarget(const std::string& target) {
  if (target.empty()) return ERROR_INVALID_NAME;
  if (Paths::IsDeviceName(LastComponent(target))) return ERROR_BAD_DEV_TYPE;
  // Opened without access, which touches nothing, to learn what it is.
  HANDLE handle = CreateFileA(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    // A folder missing on the way: creating the new file says so.
    if (error == ERROR_PATH_NOT_FOUND) return ERROR_SUCCESS;
    // What cannot even be opened (a pipe, a socket) is not a file to replace.
    return error == kNoSuchDevice ? ERROR_INVALID_PARAMETER : error;
  }
  const DWORD type = GetFileType(handle);
  BY_HANDLE_FILE_INFORMATION info;
  const bool folder = GetFileInformationByHandle(handle, &info) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(handle);
  if (type != FILE_TYPE_DISK) return type == FILE_TYPE_CHAR ? ERROR_BAD_DEV_TYPE : ERROR_INVALID_PARAMETER;
  if (folder) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

bool CReplacingWriter::Fail(DWORD error) {
  m_Error = error;
  Abandon();
  return false;
}

bool CReplacingWriter::Begin(const std::string& target, DWORD attributes) {
  Abandon();
  m_Error = ERROR_SUCCESS;
  m_Target = target;
  if (const DWORD error = CheckTarget(target)) return Fail(error);
  m_Temporary = target + "." + std::to_string(GetCurrentProcessId()) + ".new";
  // A left-over of an earlier run under the same process id goes first (a file, or a link: never
  // what a link points to, and never a device), so that the new file is made new, not written
  // through anything.
  DeleteFileA(m_Temporary.c_str());
  // Registered before it exists, so that no moment is left in which it could stay behind.
  AddPending(m_Temporary);
  // Deletion stays shared, so that the console handler can remove it while it is open.
  m_Handle = CreateFileA(m_Temporary.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, attributes, nullptr);
  if (m_Handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Not made by this writer: not removed by it either.
    DropPending(m_Temporary);
    m_Error = error;
    m_Temporary.clear();
    return false;
  }
  return true;
}

bool CReplacingWriter::Write(const void* data, uint32_t size) {
  if (m_Handle == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(m_Handle, bytes, size, &written, nullptr)) return Fail(GetLastError());
    if (written == 0) return Fail(ERROR_DISK_FULL);
    bytes += written;
    size -= written;
  }
  return true;
}

bool CReplacingWriter::SeekTo(uint64_t position) {
  if (m_Handle == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  LONG high = static_cast<LONG>(position >> 32);
  SetLastError(NO_ERROR);
  if (SetFilePointer(m_Handle, static_cast<LONG>(static_cast<uint32_t>(position)), &high, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR) {
    return Fail(GetLastError());
  }
  return true;
}

bool CReplacingWriter::Commit(bool replace) {
  if (m_Handle == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
  if (!FlushFileBuffers(m_Handle)) return Fail(GetLastError());
  CloseHandle(m_Handle);
  m_Handle = INVALID_HANDLE_VALUE;
  // Looked at again: the target may have been made something else while the file was written.
  if (const DWORD error = CheckTarget(m_Target)) return Fail(error);
  if (!MoveFileExA(m_Temporary.c_str(), m_Target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    return Fail(GetLastError());
  }
  DropPending(m_Temporary);
  m_Temporary.clear();
  return true;
}

void CReplacingWriter::Abandon() {
  if (m_Handle != INVALID_HANDLE_VALUE) {
    CloseHandle(m_Handle);
    m_Handle = INVALID_HANDLE_VALUE;
  }
  if (!m_Temporary.empty()) {
    DeleteFileA(m_Temporary.c_str());
    DropPending(m_Temporary);
    m_Temporary.clear();
  }
}

}  // namespace Marrowstone::Base::File
