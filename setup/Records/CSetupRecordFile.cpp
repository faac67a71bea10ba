/*
 * Finds the per-user record file and reads or replaces it as a whole; it never edits records in
 * place. Load opens the file shared for reading and refuses anything of 4 GiB or more, or over
 * kMaxFileSize. It then reads every byte and passes them to RecordLayout::ParseFile. Save first
 * builds all the bytes with RecordLayout::BuildFile, writes them to a temporary file beside the
 * target, flushes it and moves it over the target. FileHandle closes the handle on every early
 * return, and DescribeError turns Win32 codes into the text of the problem messages.
 */
#include "setup/Records/CSetupRecordFile.h"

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
  // Both INVALID_HANDLE_VALUE, which CreateFileA returns on failure, and null count as no handle.
  bool IsOpen() const { return m_Handle != INVALID_HANDLE_VALUE && m_Handle != nullptr; }
  HANDLE Get() const { return m_Handle; }
  // Resets to INVALID_HANDLE_VALUE, so an explicit Close followed by the destructor closes the
  // handle only once.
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

// WriteFile may write fewer bytes than asked, so the loop goes on from where it stopped. A call
// that writes nothing counts as failure, which keeps the loop from spinning forever.
bool WriteAll(HANDLE file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(bytes.size() - done);
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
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
  // Example: for a plain file reported as NORMAL alone, settable is 0 and the file ends up with
  // HIDDEN only.
  SetFileAttributesA(path.c_str(), settable | FILE_ATTRIBUTE_HIDDEN);
}

bool CSetupRecordFile::IsLive(const SetupRecord& record) {
  File::CFindFile find;
  return find.Exists(record.m_CheckPath);
}

CSetupRecordFile::LoadResult CSetupRecordFile::Load(const std::string& path,
                                                    RecordLayout::ParsedFile& parsed,
                                                    std::string& problem) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return LoadResult::Missing;
    problem = ErrorText("cannot open", path, error);
    return LoadResult::Failed;
  }
  DWORD high = 0;
  // INVALID_FILE_SIZE can also be the real low half of a size of 4 GiB or more. The error is
  // therefore cleared first, and only an error that is set afterwards marks failure.
  SetLastError(ERROR_SUCCESS);
  const DWORD low = GetFileSize(file.Get(), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    problem = ErrorText("cannot get the size of", path, GetLastError());
    return LoadResult::Failed;
  }
  // A nonzero high half means the file is 4 GiB or more.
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
  // Keeps only the bytes actually read when the file ended early; ParseFile then judges the
  // shorter content.
  bytes.resize(done);
  parsed = RecordLayout::ParseFile(bytes);
  return LoadResult::Loaded;
}

bool CSetupRecordFile::Save(const std::string& path, const std::vector<SetupRecord>& records,
                            bool hidden, std::string& problem) {
  std::string bytes;
  size_t bad = 0;
  // All bytes are built before any file is touched, so a record that cannot be encoded leaves the
  // disk unchanged. bad counts from zero, while the message counts from 1.
  if (!RecordLayout::BuildFile(records, bytes, &bad)) {
    problem = "record " + std::to_string(bad + 1) + " cannot be stored (a text is longer than " +
              std::to_string(RecordLayout::kFieldSize) + " bytes or holds a NUL)";
    return false;
  }
  // The process id keeps two processes saving the same path from writing to the same temporary
  // file, e.g. Information.reg.1234.new.
  const std::string temporary = path + "." + std::to_string(GetCurrentProcessId()) + ".new";
  {
    // The temporary is opened without sharing, and this block closes its handle before the move
    // below.
    FileHandle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
      problem = ErrorText("cannot create", temporary, GetLastError());
      return false;
    }
    // FlushFileBuffers puts the bytes on disk before the move makes them the record file.
    if (!WriteAll(file.Get(), bytes) || !FlushFileBuffers(file.Get())) {
      problem = ErrorText("cannot write", temporary, GetLastError());
      // Closed before deleting: the handle was opened without FILE_SHARE_DELETE, so the delete
      // would fail while it is still open.
      file.Close();
      DeleteFileA(temporary.c_str());
      return false;
    }
  }
  // MOVEFILE_REPLACE_EXISTING lets the temporary take the place of an existing record file;
  // without it the move fails whenever one exists.
  if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    problem = ErrorText("cannot replace", path, GetLastError());
    // A failed move leaves the old file as it was, and the temporary is removed.
    DeleteFileA(temporary.c_str());
    return false;
  }
  return true;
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
  };
  for (const Known& k : known) {
    // A known code gives its text plus the number, e.g. ERROR_DISK_FULL gives "the disk is full
    // (error 112)".
    if (k.code == error) return std::string(k.text) + " (error " + std::to_string(error) + ")";
  }
  // Any other code gives only its number, such as "error 87".
  return "error " + std::to_string(error);
}

}  // namespace Marrowstone::Base::Auxiliary
