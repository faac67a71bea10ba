#include "setup/Records/CSetupRecordFile.h"

#include <cstdint>
#include <cstdio>

#include "Base/File/CReplacingWriter.h"
#include "Base/File/FilePaths.h"
#include "System/CFindFile.h"
#include "Platform/Win32.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Base::Auxiliary {

namespace {

namespace Setup = Marrowstone::Setup;

// Owns one Win32 file handle.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : m_Handle(handle) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool IsOpen() const { return m_Handle != INVALID_HANDLE_VALUE && m_Handle != nullptr; }
  HANDLE Get() const { return m_Handle; }
  void Close() {
    if (IsOpen()) CloseHandle(m_Handle);
    m_Handle = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE m_Handle;
};

std::string ErrorText(const char* what, const std::string& path, DWORD error) {
  return std::string(what) + " " + path + ": " + CSetupRecordFile::DescribeError(error);
}

}  // namespace

std::string CSetupRecordFile::DefaultFolder() {
  return Setup::CollapseBackslashes(Setup::GetAppDataDirectory() +
                                      "\\Tamber\\SetupInformation");
}

std::string CSetupRecordFile::DefaultPath() { return DefaultFolder() + "\\Information.reg"; }

void CSetupRecordFile::AddHiddenAttribute(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // NORMAL is only valid alone, and DIRECTORY cannot be set: keep the settable bits.
  const DWORD settable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DIRECTORY);
  SetFileAttributesA(path.c_str(), settable | FILE_ATTRIBUTE_HIDDEN);
}

bool CSetupRecordFile::IsLive(const SetupRecord& record) {
  File::CFindFile find;
  return find.Exists(record.m_CheckPath);
}

CSetupRecordFile::LoadResult CSetupRecordFile::Load(const std::string& path,
                                                    RecordLayout::ParsedFile& parsed,
                                                    std::string& problem) {
  std::string folder, name;
  File::Paths::SplitPath(path, folder, name);
  if (File::Paths::IsDeviceName(name)) {
    problem = ErrorText("cannot open", path, ERROR_BAD_DEV_TYPE);
    return LoadResult::Failed;
  }
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return LoadResult::Missing;
    problem = ErrorText("cannot open", path, error);
    return LoadResult::Failed;
  }
  if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
    problem = ErrorText("cannot open", path, ERROR_BAD_DEV_TYPE);
    return LoadResult::Failed;
  }
  DWORD high = 0;
  SetLastError(ERROR_SUCCESS);
  const DWORD low = GetFileSize(file.Get(), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    problem = ErrorText("cannot get the size of", path, GetLastError());
    return LoadResult::Failed;
  }
  if (high != 0 || low > kMaxFileSize) {
    problem = "not a record file (too large): " + path;
    return LoadResult::Failed;
  }
  std::string bytes(low, '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), &bytes[done], static_cast<DWORD>(bytes.size() - done), &got, nullptr)) {
      problem = ErrorText("cannot read", path, GetLastError());
      return LoadResult::Failed;
    }
    if (got == 0) break;  // the file shrank under us: take what is there
    done += got;
  }
  bytes.resize(done);
  parsed = RecordLayout::ParseFile(bytes);
  return LoadResult::Loaded;
}

bool CSetupRecordFile::Save(const std::string& path, const std::vector<SetupRecord>& records,
                            bool hidden, std::string& problem) {
  std::string bytes;
  size_t bad = 0;
  if (!RecordLayout::BuildFile(records, bytes, &bad)) {
    problem = "record " + std::to_string(bad + 1) + " cannot be stored (a text is longer than " +
              std::to_string(RecordLayout::kFieldSize) + " bytes or holds a NUL)";
    return false;
  }
  File::CReplacingWriter writer;
  if (!writer.Begin(path, hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL)) {
    problem = ErrorText("cannot create", path, writer.Error());
    return false;
  }
  if (!writer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    problem = ErrorText("cannot write", path, writer.Error());
    return false;
  }
  if (!writer.Commit()) {
    problem = ErrorText("cannot replace", path, writer.Error());
    return false;
  }
  return true;
}

std::string CSetupRecordFile::LockName(const std::string& path) {
  const std::string full = Setup::GetFullPath(path);
  std::string folder, name;
  File::Paths::SplitPath(full, folder, name);
  std::string key;
  FileHandle handle(CreateFileA(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (handle.IsOpen() && GetFileInformationByHandle(handle.Get(), &info)) {
    char identity[40];
    std::snprintf(identity, sizeof identity, "%08lx.%08lx%08lx\\",
                  static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh),
                  static_cast<unsigned long>(info.nFileIndexLow));
    key = identity + Setup::ToUpperAscii(name);
  } else {
    key = Setup::ToUpperAscii(full);
  }
  // Names cannot hold backslashes: the key is hashed (FNV-1a).
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char lockName[64];
  std::snprintf(lockName, sizeof lockName, "MarrowstoneRecordFile.%016llx",
                static_cast<unsigned long long>(hash));
  return lockName;
}

CSetupRecordFile::ChangeLock::ChangeLock(const std::string& path, unsigned long timeout) {
  const int created = m_Mutex.Create(LockName(path).c_str());
  if (created == 1) {
    m_Held = true;
  } else if (created == 2) {
    const DWORD result = m_Mutex.Wait(timeout);
    m_Held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
  }
}

std::string CSetupRecordFile::DescribeError(unsigned long error) {
  struct Known {
    unsigned long code;
    const char* text;
  };
  static const Known known[] = {
      {ERROR_FILE_NOT_FOUND, "file not found"},
      {ERROR_PATH_NOT_FOUND, "folder not found"},
      {ERROR_ACCESS_DENIED, "access denied (a folder, a read-only file, or no permission)"},
      {ERROR_SHARING_VIOLATION, "the file is in use by another program (is the setup running?)"},
      {ERROR_LOCK_VIOLATION, "the file is locked by another program"},
      {ERROR_DISK_FULL, "the disk is full"},
      {ERROR_HANDLE_DISK_FULL, "the disk is full"},
      {ERROR_WRITE_PROTECT, "the disk is write-protected"},
      {ERROR_INVALID_NAME, "invalid file name"},
      {ERROR_BAD_DEV_TYPE, "a device, not a file"},
      {433, "a pipe or socket, not a file"},  // ERROR_NO_SUCH_DEVICE, which some headers lack
      {ERROR_INVALID_PARAMETER, "not a regular file"},
  };
  for (const Known& k : known) {
    if (k.code == error) return std::string(k.text) + " (error " + std::to_string(error) + ")";
  }
  return "error " + std::to_string(error);
}

}  // namespace Marrowstone::Base::Auxiliary
