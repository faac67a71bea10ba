// What only the POSIX layer has: the desktop's opener for documents, the XDG data home as the
// application-data folder, exit codes of processes ended by signals, refused creation flags.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Platform/Posix/PathMap.h"
#include "common/TestSupport.h"

namespace {

using TestSupport::TempDir;

// Converts a Windows-style path with Platform::Posix::ToPosixPath; on failure it records a
// non-fatal failure naming the input and still returns whatever `posix` holds, so the test goes on
// with that value.
std::string PosixPathOf(const std::string& windowsPath) {
  std::string posix;
  EXPECT_TRUE(Platform::Posix::ToPosixPath(windowsPath.c_str(), posix)) << windowsPath;
  return posix;
}

// Sets an environment variable for one scope and restores it after.
class ScopedEnvironment {
 public:
  // The old value is copied into m_Old because the pointer from getenv may no longer be valid
  // after setenv changes the same variable; m_Had tells the destructor whether to restore that
  // value or unset the variable.
  ScopedEnvironment(const char* name, const std::string& value) : m_Name(name) {
    if (const char* old = getenv(name)) {
      m_Had = true;
      m_Old = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (m_Had) setenv(m_Name, m_Old.c_str(), 1);
    else unsetenv(m_Name);
  }

 private:
  // Only the pointer is kept, not a copy, so the name must outlive the object; every use here
  // passes a string literal.
  const char* m_Name;
  bool m_Had = false;
  std::string m_Old;
};

// A shell script named xdg-open is put first on PATH, so the shell layer runs it instead of any
// system opener, and the script writes its first argument to opened.txt for the test to read back.
TEST(ShellPosix, DocumentsGoToTheDesktopsOpener) {
  TempDir dir;
  // A stand-in opener that records what it was asked to open.
  const std::string opener = PosixPathOf(dir / "xdg-open");
  // The record path is written into a /bin/sh script, so it has to be the POSIX spelling rather
  // than the Windows one that TempDir gives.
  const std::string record = PosixPathOf(dir / "opened.txt");
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "xdg-open",
                                          "#!/bin/sh\nprintf '%s' \"$1\" > '" + record + "'\n"));
  // Mode 0755 makes the script executable; without it the PATH lookup could not run it as the
  // opener.
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "readme.txt", "text"));
  const ScopedEnvironment path("PATH", PosixPathOf(dir.Path()) + ":" + getenv("PATH"));

  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  // SEE_MASK_NOCLOSEPROCESS asks for hProcess, so the test can wait for the script to finish
  // writing before it reads opened.txt.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  const std::string document = dir / "readme.txt";
  info.lpFile = document.c_str();
  info.nShow = SW_SHOWNORMAL;
  ASSERT_TRUE(ShellExecuteExA(&info)) << GetLastError();
  ASSERT_NE(info.hProcess, nullptr);
  // Waits up to 10000 ms, and exit code 0 means the script's printf and redirect succeeded.
  EXPECT_EQ(TestSupport::WaitChild(info.hProcess, 10000), 0);
  CloseHandle(info.hProcess);
  std::string opened;
  ASSERT_TRUE(TestSupport::ReadFileBytes(dir / "opened.txt", opened));
  EXPECT_EQ(opened, PosixPathOf(document));

  // "edit" hands a document to the opener as well; a folder has nothing to edit it.
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "opened.txt", ""));
  // The upper-case verb checks that verbs are matched without regard to case; `info` is reused, so
  // hProcess is overwritten by this second call.
  info.lpVerb = "EDIT";
  ASSERT_TRUE(ShellExecuteExA(&info)) << GetLastError();
  EXPECT_EQ(TestSupport::WaitChild(info.hProcess, 10000), 0);
  CloseHandle(info.hProcess);
  ASSERT_TRUE(TestSupport::ReadFileBytes(dir / "opened.txt", opened));
  EXPECT_EQ(opened, PosixPathOf(document));
  // The sentinel error value shows that the following call itself set ERROR_NO_ASSOCIATION rather
  // than leaving an older error in place.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "edit", dir.Path().c_str(), nullptr,
                                                    nullptr, SW_SHOWNORMAL)),
            SE_ERR_NOASSOC);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
}

// PATH holds only the temporary folder, which has no xdg-open, so no opener can be found for the
// document.
TEST(ShellPosix, WithoutAnOpenerDocumentsHaveNoAssociation) {
  TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "readme.txt", "text"));
  const ScopedEnvironment path("PATH", PosixPathOf(dir.Path()));
  SetLastError(0xdeadbeef);
  const HINSTANCE result = ShellExecuteA(nullptr, nullptr, (dir / "readme.txt").c_str(), nullptr,
                                         nullptr, SW_SHOWNORMAL);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(result), SE_ERR_NOASSOC);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
  // Verbs other than open and runas are unknown here.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "print", (dir / "readme.txt").c_str(),
                                                    nullptr, nullptr, SW_SHOWNORMAL)),
            SE_ERR_NOASSOC);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
}

// The lambda gets the CSIDL_APPDATA item list, turns it into a path and frees the list with the
// shell allocator; if the lookup fails it returns an empty string.
TEST(ShellPosix, AppDataIsTheXdgDataHome) {
  TempDir dir;
  const std::string posix = PosixPathOf(dir.Path());
  auto appData = [] {
    LPITEMIDLIST list = nullptr;
    char path[MAX_PATH] = {};
    if (SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list) == S_OK) {
      SHGetPathFromIDListA(list, path);
      LPMALLOC shellMalloc = nullptr;
      SHGetMalloc(&shellMalloc);
      shellMalloc->Free(list);
    }
    return std::string(path);
  };
  {
    // The trailing slash in the variable does not reach the result: the expected path is the
    // Windows form of dir/data with no final separator.
    const ScopedEnvironment xdg("XDG_DATA_HOME", posix + "/data/");
    EXPECT_EQ(appData(), dir / "data");
  }
  {
    // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
    const ScopedEnvironment xdg("XDG_DATA_HOME", "relative");
    const ScopedEnvironment home("HOME", posix);
    // With the relative value ignored, the folder falls back to $HOME/.local/share, which is
    // compared here in its Windows spelling.
    EXPECT_EQ(appData(), dir / ".local\\share");
  }
}

// Waits up to 60 seconds for a file the caller never creates, so the child stays alive long enough
// to be signalled; it exits 0 if the file appears and 1 otherwise, and with no argument it waits
// on an empty path.
MS_TEST_CHILD(WaitLong) {
  return TestSupport::WaitForFile(args.empty() ? std::string() : args[0], 60000) ? 0 : 1;
}

TEST(ProcessPosix, EndedBySignalGives128PlusTheSignal) {
  TempDir dir;
  const std::string line = "\"" + TestSupport::SelfPath() + "\" --child WaitLong \"" +
                           (dir / "never") + "\"";
  // A writable copy is passed, because CreateProcessA takes a non-const command-line buffer.
  std::string buffer = line;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  ASSERT_TRUE(CreateProcessA(nullptr, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info));
  // Here dwProcessId is used directly as the POSIX pid, so kill can signal the child that
  // CreateProcessA started.
  ASSERT_EQ(kill(static_cast<pid_t>(info.dwProcessId), SIGTERM), 0);
  // Follows the shell convention for a process ended by a signal: SIGTERM is 15 on common POSIX
  // systems, which gives exit code 143.
  EXPECT_EQ(TestSupport::WaitChild(info.hProcess, 10000), 128 + SIGTERM);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
}

TEST(ProcessPosix, UnsupportedCreationFlagsAreRefused) {
  std::string line = "\"" + TestSupport::SelfPath() + "\" --child WaitLong";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  SetLastError(0xdeadbeef);
  // CREATE_SUSPENDED is refused before any process starts, so there is no hProcess or hThread to
  // close afterwards.
  EXPECT_FALSE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                              nullptr, nullptr, &startup, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
