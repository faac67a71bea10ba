// Processes: command-line splitting as a Windows child sees it, waiting, exit codes, termination,
// program look-up and the errors of CreateProcessA.
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/TestSupport.h"

namespace {

using TestSupport::TempDir;

using TestSupport::ScopedVariable;

// Writes the arguments after the first (the report file) as "[a][b]..." into the report file.
MS_TEST_CHILD(ReportArgs) {
  if (args.empty()) return 2;
  std::string report;
  for (size_t i = 1; i < args.size(); ++i) report += "[" + args[i] + "]";
  return TestSupport::WriteFileBytes(args[0], report) ? 0 : 3;
}

// Exits with the code given as its argument.
MS_TEST_CHILD(ExitWith) { return args.empty() ? 2 : std::atoi(args[0].c_str()); }

// Waits (up to a minute) for a file to appear, then exits with 5.
MS_TEST_CHILD(WaitForGo) {
  if (args.empty()) return 2;
  return TestSupport::WaitForFile(args[0], 60000) ? 5 : 4;
}

// Writes the current folder into the file given.
MS_TEST_CHILD(ReportFolder) {
  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, folder);
  return args.empty() || !TestSupport::WriteFileBytes(args[0], folder) ? 2 : 0;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Runs a command line with CreateProcessA and waits for it; returns the exit code or -1.
long RunAndWait(const std::string& line, const char* folder = nullptr) {
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, folder,
                      &startup, &info)) {
    ADD_FAILURE() << "CreateProcessA failed with " << GetLastError() << " for " << line;
    return -1;
  }
  CloseHandle(info.hThread);
  const long code = TestSupport::WaitChild(info.hProcess, 10000);
  CloseHandle(info.hProcess);
  return code;
}

struct SplitCase {
  const char* tail;      // the command line after the report file
  const char* expected;  // the child's arguments after the report file
};

TEST(CreateProcess, ChildSeesArgumentsSplitByTheRunTimeRules) {
  TempDir dir;
  const std::string report = dir / "args.txt";
  const SplitCase cases[] = {
      {"a b  c", "[a][b][c]"},
      {"a\tb", "[a][b]"},
      {"\"a b\" c", "[a b][c]"},
      {"a\"b c\"d", "[ab cd]"},
      {"\\\"a", "[\"a]"},
      {"\\\\\"a b\"", "[\\a b]"},
      {"\\\\\\\"a", "[\\\"a]"},
      {"a\\\\b c\\", "[a\\\\b][c\\]"},
      {"a\\\\\\\\\"b\"", "[a\\\\b]"},
      {"\"\" x", "[][x]"},
      {"\"a b", "[a b]"},
      {"\"a\"\"b\"", "[a\"b]"},
      {"x \"", "[x][]"},
      // A trail byte 0x5C is no backslash: it neither escapes nor doubles a quote.
      {"\"\x83\x5c\" x", "[\x83\x5c][x]"},
      {"\x83\x5c\"a b\"", "[\x83\x5c" "a b]"},
      {"\x83\x5c\\\"a", "[\x83\x5c\"a]"},
  };
  for (const auto& c : cases) {
    TestSupport::RemoveTree(report);
    const std::string line = Quoted(TestSupport::SelfPath()) + " --child ReportArgs " +
                             Quoted(report) + " " + c.tail;
    ASSERT_EQ(RunAndWait(line), 0) << line;
    std::string seen;
    ASSERT_TRUE(TestSupport::ReadFileBytes(report, seen));
    EXPECT_EQ(seen, c.expected) << "command line tail: " << c.tail;
  }
}

TEST(CreateProcess, ExitCodeIsStillActiveUntilTheEndAndEveryWaiterWakes) {
  TempDir dir;
  const std::string go = dir / "go";
  HANDLE process = TestSupport::StartChild("WaitForGo", {go});
  ASSERT_NE(process, nullptr);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);

  std::vector<std::thread> waiters;
  std::vector<DWORD> results(3, WAIT_FAILED);
  for (size_t i = 0; i < results.size(); ++i) {
    waiters.emplace_back([&, i] { results[i] = WaitForSingleObject(process, 10000); });
  }
  ASSERT_TRUE(TestSupport::WriteFileBytes(go, "go"));
  for (auto& waiter : waiters) waiter.join();
  for (DWORD result : results) EXPECT_EQ(result, WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, 5u);
  // A finished process stays signalled.
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(process));
}

TEST(CreateProcess, ExitCodesAndTheThreadHandle) {
  for (int expected : {0, 1, 42, 255}) {
    const std::string line =
        Quoted(TestSupport::SelfPath()) + " --child ExitWith " + std::to_string(expected);
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &info));
    EXPECT_NE(info.dwProcessId, 0u);
    EXPECT_EQ(WaitForSingleObject(info.hThread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(TestSupport::WaitChild(info.hProcess, 10000), expected);
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
  }
}

TEST(CreateProcess, TerminateSetsTheExitCode) {
  TempDir dir;
  HANDLE process = TestSupport::StartChild("WaitForGo", {dir / "never"});
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(TerminateProcess(process, 42));
  EXPECT_EQ(TestSupport::WaitChild(process, 10000), 42);
  // Terminating a process that has ended succeeds and changes nothing.
  EXPECT_TRUE(TerminateProcess(process, 7));
  EXPECT_EQ(TestSupport::WaitChild(process, 0), 42);
  CloseHandle(process);
}

TEST(CreateProcess, WorkingFolderIsMapped) {
  TempDir dir;
  const std::string report = dir / "folder.txt";
  const std::string line =
      Quoted(TestSupport::SelfPath()) + " --child ReportFolder " + Quoted(report);
  ASSERT_EQ(RunAndWait(line, dir.Path().c_str()), 0);
  std::string folder;
  ASSERT_TRUE(TestSupport::ReadFileBytes(report, folder));
  EXPECT_EQ(folder, dir.Path());
}

TEST(CreateProcess, UnquotedProgramPathWithBlanksIsFoundLeftToRight) {
  TempDir dir;
  // "<dir>\prog dir\<exe>" unquoted: Windows tries "<dir>\prog" first, then the whole path.
  const std::string self = TestSupport::SelfPath();
  const std::string name = self.substr(self.find_last_of('\\') + 1);
  ASSERT_TRUE(CreateDirectoryA((dir / "prog dir").c_str(), nullptr));
  const std::string copy = dir / ("prog dir\\" + name);
  ASSERT_TRUE(CopyFileA(self.c_str(), copy.c_str(), TRUE));
  // The child's argv[0] is split at the blank as on Windows, so the child runs its tests:
  // filtered to none, it writes only a report, which shows that it ran.
  const ScopedVariable filter("GTEST_FILTER", "-*");
  const ScopedVariable output("GTEST_OUTPUT", "xml:ran.xml");
  ASSERT_TRUE(filter.Set() && output.Set());
  EXPECT_EQ(RunAndWait(copy + " x", dir.Path().c_str()), 0);
  EXPECT_NE(GetFileAttributesA((dir / "ran.xml").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(CreateProcess, Failures) {
  TempDir dir;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  struct {
    std::string line;
    const char* folder;
    DWORD error;
  } cases[] = {
      {dir / "missing.exe a", nullptr, ERROR_FILE_NOT_FOUND},
      {dir / "no folder\\missing.exe", nullptr, ERROR_FILE_NOT_FOUND},
      {"", nullptr, ERROR_FILE_NOT_FOUND},
      {Quoted(TestSupport::SelfPath()) + " --child ExitWith 0", "Z:\\no\\such\\folder",
       ERROR_DIRECTORY},
  };
  for (auto& c : cases) {
    std::vector<char> buffer(c.line.begin(), c.line.end());
    buffer.push_back('\0');
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                c.folder, &startup, &info))
        << c.line;
    EXPECT_EQ(GetLastError(), c.error) << c.line;
  }
  // A file that is no program.
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "text.exe", "just text"));
  std::string line = dir / "text.exe";
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

TEST(CreateProcess, BadHandles) {
  DWORD code = 0;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetExitCodeProcess(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7ff0)), &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(TerminateProcess(nullptr, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
