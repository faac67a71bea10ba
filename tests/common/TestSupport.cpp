/*
 * Shared Win32 plumbing for the tests: temporary folders, whole-file reads and writes, tree
 * removal, folder listings, and starting and waiting for processes, including this executable
 * restarted as a registered child. StartProgram joins QuoteArgument's output into one command line
 * and is the path that RunProgram, StartChild and RunPairsAtOnce all take, with WaitChild turning
 * the handle into an exit code. TempDir's destructor relies on RemoveTree, which walks folders
 * through FolderEntriesInSystemOrder.
 */
#include "common/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <thread>

namespace TestSupport {

namespace {

std::string TempRoot() {
  char buffer[MAX_PATH + 1] = {};
  DWORD length = GetTempPathA(sizeof buffer, buffer);
  // A result of zero, or one too large for the buffer, is not a written length, so the current
  // folder is used instead. Trailing separators are then dropped, except in a drive root:
  // "C:\Temp\" becomes "C:\Temp", while "C:\" stays.
  std::string root = (length > 0 && length < sizeof buffer) ? std::string(buffer, length) : ".\\";
  while (root.size() > 3 && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  return root;
}

// Wine's own library exports its version; Windows' does not.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

bool RunsOn(Platform::Kind kind) {
  // Detected once per process, and only in a Windows build, so Posix never counts as Wine.
  static const bool wine = Platform::kCurrent == Platform::Kind::Windows && UnderWine();
  switch (kind) {
    case Platform::Kind::Posix: return Platform::kCurrent == Platform::Kind::Posix;
    case Platform::Kind::Windows: return Platform::kCurrent == Platform::Kind::Windows && !wine;
    case Platform::Kind::Wine: return wine;
  }
  return false;
}

::testing::AssertionResult KnownDifference(bool marked, bool passed, const char* condition) {
  // Marked and passing fails so that the mark gets removed; unmarked and failing is an ordinary
  // failure; marked and failing, or unmarked and passing, succeed.
  if (marked && passed) {
    return ::testing::AssertionFailure()
           << "known difference now passes here; remove the mark: " << condition << ". ";
  }
  if (!marked && !passed) return ::testing::AssertionFailure() << condition << " is false. ";
  return ::testing::AssertionSuccess();
}

// Quotes by the rules that CommandLineToArgvW and the C run-time use to split.
std::string QuoteArgument(const std::string& arg) {
  // An empty argument must still be quoted, as "", or it would vanish from the split.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  // Backslashes are only counted until the next character shows what they mean: before a quote
  // each is doubled and one more escapes the quote, elsewhere they stay as they are. Example: a
  // b\"c becomes "a b\\\"c".
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') out.append(backslashes * 2 + 1, '\\');
    else out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}


TempDir::TempDir() {
  // The counter spans every TempDir in the process, and the process id keeps concurrent test
  // programs apart; a name left by an earlier process with the same id only makes CreateDirectoryA
  // fail, and the next number is tried.
  static std::atomic<unsigned> counter{0};
  const std::string root = TempRoot();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string candidate = root + "\\mstest-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(counter.fetch_add(1));
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      m_Path = candidate;
      return;
    }
  }
  ADD_FAILURE() << "cannot create a temporary folder under " << root;
}

TempDir::~TempDir() {
  if (!m_Path.empty()) RemoveTree(m_Path);
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // An empty file skips WriteFile and written stays 0, equal to its size; otherwise the single
  // WriteFile must write every byte.
  const BOOL ok = bytes.empty() ||
                  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

void RunPairsAtOnce(const std::string& program, int rounds,
                    const std::function<std::pair<std::vector<std::string>, std::vector<std::string>>(
                        const std::string& round)>& commands) {
  for (int round = 0; round < rounds; ++round) {
    const auto lines = commands(std::to_string(round));
    // Both start before either is waited for, so the pair runs at the same time; a failed start's
    // ASSERT leaves the function and skips the later rounds.
    HANDLE first = StartProgram(program, lines.first);
    HANDLE second = StartProgram(program, lines.second);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0, WaitChild(first, 60000));
    EXPECT_EQ(0, WaitChild(second, 60000));
    CloseHandle(first);
    CloseHandle(second);
  }
}

void CountUnlessError(int& failures, const char* what, BOOL result, DWORD expected) {
  // Read before fprintf can change it; success, or failure with another error, adds one failure.
  const DWORD error = GetLastError();
  if (!result && error == expected) return;
  std::fprintf(stderr, "%s: result %d error %lu, expected failure with %lu\n", what, result,
               static_cast<unsigned long>(error), static_cast<unsigned long>(expected));
  ++failures;
}

std::vector<std::string> FolderEntriesInSystemOrder(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return names;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names = FolderEntriesInSystemOrder(folder);
  std::sort(names.begin(), names.end());
  return names;
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  // Ends when ReadFile reports zero bytes at end of file, or when it fails, which ok records; the
  // output was cleared only after the file opened.
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE) && got > 0) {
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return ok;
}

bool RemoveTree(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // No attributes means the path is missing or is a dangling link; a missing path counts as
  // nothing remaining.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A link whose target is gone still has its own name to remove.
    if (DeleteFileA(path.c_str())) return true;
    return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
  }
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileA(path.c_str()) != FALSE;
  // A link to a folder goes itself; what it points to is not this tree's.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryA(path.c_str()) != FALSE;
  // The entries' results are ignored: RemoveDirectoryA fails while anything remains, so its result
  // reports a partial removal.
  for (const std::string& name : FolderEntriesInSystemOrder(path)) RemoveTree(path + "\\" + name);
  return RemoveDirectoryA(path.c_str()) != FALSE;
}

std::string SelfPath() {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  return std::string(buffer, length);
}

HANDLE StartProgram(const std::string& program, const std::vector<std::string>& args) {
  std::string line = QuoteArgument(program);
  for (const auto& arg : args) line += " " + QuoteArgument(arg);
  // CreateProcessA may write into the command line, so it gets a writable, null-ended copy; with
  // no application name, the program is the line's first token.
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return nullptr;
  }
  CloseHandle(info.hThread);
  return info.hProcess;
}

long RunProgram(const std::string& program, const std::vector<std::string>& args,
                DWORD milliseconds) {
  HANDLE process = StartProgram(program, args);
  // Only a failed start is reported as a test failure; a time-out just yields -1.
  if (!process) {
    ADD_FAILURE() << "cannot start " << program << " (error " << GetLastError() << ")";
    return -1;
  }
  const long code = WaitChild(process, milliseconds);
  CloseHandle(process);
  return code;
}

std::string BuiltToolPath(const std::string& name) {
  std::string path = SelfPath();
  for (int up = 0; up < 2; ++up) path.resize(path.find_last_of("\\/"));
  return path + "\\tools\\" + name + (Platform::kCurrent == Platform::Kind::Windows ? ".exe" : "");
}

HANDLE StartChild(const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--child", name};
  all.insert(all.end(), args.begin(), args.end());
  return StartProgram(SelfPath(), all);
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder) {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  // A length that does not fit, or zero on failure, leaves m_Previous empty, and the destructor
  // then keeps whatever folder is current.
  m_Previous.assign(buffer, length < sizeof buffer ? length : 0);
  EXPECT_TRUE(SetCurrentDirectoryA(folder.c_str())) << folder;
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  if (!m_Previous.empty()) SetCurrentDirectoryA(m_Previous.c_str());
}

ScopedVariable::ScopedVariable(const char* name, const char* value) : m_Name(name) {
  const char* old = std::getenv(name);
  m_Had = old != nullptr;
  if (old) m_Old = old;
  m_Set = SetEnvironmentVariableA(name, value) != FALSE;
}

ScopedVariable::~ScopedVariable() {
  // A null value removes a variable that did not exist before. m_Name is the caller's pointer, not
  // a copy, so that string must outlive this object.
  SetEnvironmentVariableA(m_Name, m_Had ? m_Old.c_str() : nullptr);
}

long WaitChild(HANDLE process, DWORD milliseconds) {
  if (WaitForSingleObject(process, milliseconds) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return -1;
  return static_cast<long>(code);
}

bool WaitForFile(const std::string& path, DWORD milliseconds) {
  // Polls with a short pause: files have no change event that both targets share.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    // Checked before the deadline, so zero milliseconds still looks once.
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace TestSupport
