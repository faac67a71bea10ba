// System queries: the program's path, module and export look-up, the version record, the error
// mode, the application-data folder and the shell's launcher.
#include <cstring>
#include <string>
#include <vector>

#include "common/TestSupport.h"

namespace {

using TestSupport::TempDir;

// With a null module the call names the program itself; the test checks that the returned length
// matches the NUL-terminated text, that the path starts with a drive letter and a backslash, that
// it names an existing file, and that the program's own module handle yields the same length.
TEST(ModuleFileName, IsTheRunningProgramAsAWindowsPath) {
  char buffer[1024];
  SetLastError(0xdeadbeef);
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  ASSERT_GT(length, 3u);
  // A successful call must overwrite the 0xdeadbeef set just before with ERROR_SUCCESS.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  const std::string path(buffer, length);
  EXPECT_EQ(std::strlen(buffer), length);
  EXPECT_EQ(path[1], ':');
  EXPECT_EQ(path[2], '\\');
  EXPECT_NE(path.find("test_PlatformSystem"), std::string::npos) << path;
  EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
  EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, sizeof buffer), length);
}

TEST(ModuleFileName, TruncatesWithoutNulWhenTheBufferIsShort) {
  char full[1024];
  const DWORD length = GetModuleFileNameA(nullptr, full, sizeof full);
  ASSERT_GT(length, 5u);
  // Sizes 1, 5 and exactly the path's length all leave no room for the NUL. The call copies size
  // characters, returns size and sets ERROR_INSUFFICIENT_BUFFER. For example, with a 40-character
  // path and size 5, the first 5 characters arrive and buffer[5] keeps its '@'.
  for (DWORD size : {DWORD{1}, DWORD{5}, length}) {
    std::vector<char> buffer(length + 8, '@');
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer.data(), size), size);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(buffer.data(), size), std::string(full, size));
    EXPECT_EQ(buffer[size], '@') << "written past the buffer of " << size;
  }
  SetLastError(0xdeadbeef);
  // A size of zero writes nothing and returns 0, still with ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetModuleFileNameA(nullptr, full, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0xdeadbeef);
  // One byte more than the length leaves room for the NUL, so the full length comes back with
  // ERROR_SUCCESS.
  EXPECT_EQ(GetModuleFileNameA(nullptr, full, length + 1), length);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(Modules, Kernel32ExportsTheFreeSpaceFunctions) {
  // Names match without regard to case and without the ".dll" ending, and a successful look-up
  // leaves the last error untouched.
  for (const char* name : {"kernel32.dll", "KERNEL32.DLL", "KeRnEl32.DlL", "kernel32"}) {
    SetLastError(0xdeadbeef);
    HMODULE kernel = GetModuleHandleA(name);
    ASSERT_NE(kernel, nullptr) << name;
    EXPECT_EQ(GetLastError(), 0xdeadbeefu) << name;
  }
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  // A null name gives the program's own module, which must differ from kernel32.
  EXPECT_NE(GetModuleHandleA(nullptr), kernel);

  typedef BOOL(WINAPI * ExFunction)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  const FARPROC proc = GetProcAddress(kernel, "GetDiskFreeSpaceExA");
  ASSERT_NE(proc, nullptr);
  // The FARPROC passes through a plain function pointer before being cast to the export's real
  // signature.
  const auto ex = reinterpret_cast<ExFunction>(reinterpret_cast<void (*)()>(proc));
  TempDir dir;
  ULARGE_INTEGER available = {}, total = {}, free = {};
  // The temporary folder gives a path on a real volume, and the available space there can be at
  // most the total.
  ASSERT_TRUE(ex(dir.Path().c_str(), &available, &total, &free));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(available.QuadPart, total.QuadPart);
  EXPECT_NE(GetProcAddress(kernel, "GetDiskFreeSpaceA"), nullptr);
}

TEST(Modules, UnknownModulesAndExportsFail) {
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetModuleHandleA("nosuch.dll"), nullptr);
  // An unknown module gives ERROR_MOD_NOT_FOUND, while an unknown export gives
  // ERROR_PROC_NOT_FOUND, both in kernel32 and in the program's own module.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetProcAddress(GetModuleHandleA("kernel32.dll"), "NoSuchProc"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetProcAddress(GetModuleHandleA(nullptr), "NoSuchProc"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST(Version, IsAnNtSixRecordAndTheSizeIsChecked) {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_GE(info.dwMajorVersion, 6u);
  EXPECT_GT(info.dwBuildNumber, 0u);
  // szCSDVersion must end with a NUL inside its own array.
  EXPECT_LT(std::strlen(info.szCSDVersion), sizeof info.szCSDVersion);

  // A size one byte short of the record is refused with ERROR_INSUFFICIENT_BUFFER.
  info.dwOSVersionInfoSize = sizeof info - 1;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetVersionExA(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Each call returns the mode that was in force before it. The last call restores the mode found at
// the start, so later tests see it unchanged.
TEST(ErrorMode, ReturnsThePreviousMode) {
  const UINT original = SetErrorMode(SEM_FAILCRITICALERRORS);
  EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX), SEM_FAILCRITICALERRORS);
  EXPECT_EQ(SetErrorMode(original), SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

TEST(ShellFolders, AppDataIsAnAbsoluteWindowsPath) {
  LPMALLOC shellMalloc = nullptr;
  ASSERT_EQ(SHGetMalloc(&shellMalloc), S_OK);
  ASSERT_NE(shellMalloc, nullptr);
  LPITEMIDLIST list = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list), S_OK);
  ASSERT_NE(list, nullptr);
  char path[MAX_PATH] = {};
  ASSERT_TRUE(SHGetPathFromIDListA(list, path));
  // The item list belongs to the shell's allocator, so it is freed through it; the allocator
  // itself is released at the end.
  shellMalloc->Free(list);
  const std::string folder = path;
  ASSERT_GE(folder.size(), 3u);
  EXPECT_EQ(folder[1], ':');
  EXPECT_EQ(folder[2], '\\');
  // The folder carries no trailing backslash.
  EXPECT_NE(folder.back(), '\\');

  // other starts non-null so the test can see it cleared when the call rejects folder id 0x7777
  // with E_INVALIDARG.
  LPITEMIDLIST other = reinterpret_cast<LPITEMIDLIST>(&path);
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x7777, &other), E_INVALIDARG);
  EXPECT_EQ(other, nullptr);
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
  shellMalloc->Release();
}

// ShellExecuteA returns its error in the handle value, SE_ERR_FNF in both cases. The last error
// tells a missing file (ERROR_FILE_NOT_FOUND) from a missing folder (ERROR_PATH_NOT_FOUND).
TEST(ShellExecute, MissingFilesFailWithTheRightCodes) {
  TempDir dir;
  SetLastError(0xdeadbeef);
  HINSTANCE result = ShellExecuteA(nullptr, nullptr, (dir / "missing.txt").c_str(), nullptr,
                                   nullptr, SW_SHOWNORMAL);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(result), SE_ERR_FNF);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  SetLastError(0xdeadbeef);
  result = ShellExecuteA(nullptr, "open", (dir / "no folder\\missing.txt").c_str(), nullptr,
                         nullptr, SW_SHOWNORMAL);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(result), SE_ERR_FNF);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
  // Empty strings rather than nulls are passed for the verb, parameters and folder. The call then
  // fails with the last error set and SE_ERR_FNF written to hInstApp.
  info.lpVerb = "";
  const std::string missing = dir / "missing.exe";
  info.lpFile = missing.c_str();
  info.lpParameters = "";
  info.lpDirectory = "";
  info.nShow = SW_SHOWNORMAL;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ShellExecuteExA(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(reinterpret_cast<INT_PTR>(info.hInstApp), SE_ERR_FNF);
}

// Writes the arguments after the first as "[a][b]..." into the file named by the first. It exits
// with 9 so that a run started by the shell is told apart from the failure codes 2 (no arguments)
// and 3 (write failed).
MS_TEST_CHILD(ShellReportArgs) {
  if (args.empty()) return 2;
  std::string report;
  for (size_t i = 1; i < args.size(); ++i) report += "[" + args[i] + "]";
  return TestSupport::WriteFileBytes(args[0], report) ? 9 : 3;
}

TEST(ShellExecute, ProgramsStartDirectlyWithTheirParameters) {
  TempDir dir;
  const std::string report = dir / "args.txt";
  // Every verb here, the empty one and "runas" included, starts the program directly; "\"a b\" c"
  // in the parameters reaches the child as two arguments.
  for (const char* verb : {"", "open", "Open", "runas"}) {
    // The report is removed before each run, so a file left by the previous verb cannot pass the
    // check.
    TestSupport::RemoveTree(report);
    const std::string parameters = "--child ShellReportArgs \"" + report + "\" \"a b\" c";
    const std::string self = TestSupport::SelfPath();
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb;
    info.lpFile = self.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = dir.Path().c_str();
    info.nShow = SW_SHOWNORMAL;
    SetLastError(0xdeadbeef);
    ASSERT_TRUE(ShellExecuteExA(&info)) << "verb " << verb << ", error " << GetLastError();
    // An hInstApp above 32 means success.
    EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
    ASSERT_NE(info.hProcess, nullptr);
    // SEE_MASK_NOCLOSEPROCESS is what puts a handle in hProcess to wait on; exit code 9 shows the
    // child wrote its report.
    EXPECT_EQ(TestSupport::WaitChild(info.hProcess, 10000), 9) << "verb " << verb;
    CloseHandle(info.hProcess);
    std::string seen;
    ASSERT_TRUE(TestSupport::ReadFileBytes(report, seen));
    EXPECT_EQ(seen, "[a b][c]") << "verb " << verb;
  }
}

}  // namespace
