// Helpers shared by the unit tests of both targets.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Win32.h"

namespace TestSupport {

// Whether the test runs on `kind`: Posix is the native build on our layer, Windows the Windows
// build on real Windows, Wine the Windows build under Wine.
bool RunsOn(Platform::Kind kind);

// The verdict of a check marked as a known difference on some platform: where the mark applies the
// check must fail, and its passing fails (so that the mark is removed); elsewhere it must pass.
::testing::AssertionResult KnownDifference(bool marked, bool passed, const char* condition);

// A known difference between the platforms (our layer, Windows, Wine): on the platform named the
// check is expected to FAIL; once it starts to pass there, this fails so that the mark is removed.
// A message streamed after it is printed whichever way it fails:
//   MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Posix, value == 3) << "why";
#define MS_KNOWN_DIFFERENCE_ON(kind, condition)                                                 \
  EXPECT_TRUE(::TestSupport::KnownDifference(::TestSupport::RunsOn(kind),                        \
                                             static_cast<bool>(condition), #condition))

// A fresh, empty folder for one test, removed with everything in it at destruction.
// Path() is a Windows path ("Z:\tmp\..." natively, the Wine temp folder under Wine), without a
// trailing backslash.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_Path; }
  std::string operator/(const std::string& relative) const { return m_Path + "\\" + relative; }

 private:
  std::string m_Path;
};

// Writes bytes to a file (created or truncated); false on failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes);
// Reads a whole file; false on failure.
bool ReadFileBytes(const std::string& path, std::string& bytes);
// For checks made in a child process, whose result is how many failed: nothing when the call
// failed (`result` false) with `expected` as its last error, else one more in `failures`, with
// what happened printed.
void CountUnlessError(int& failures, const char* what, BOOL result, DWORD expected);
// The names in a folder (without "." and ".."), in the order the system delivers them.
std::vector<std::string> FolderEntriesInSystemOrder(const std::string& folder);
// The same, sorted by their bytes.
std::vector<std::string> FolderEntries(const std::string& folder);
// Removes a file or a folder with everything below it; true when nothing remains.
bool RemoveTree(const std::string& path);

// Child processes: the test executable starts itself with "--child NAME args...", and main runs
// the function registered under NAME instead of the tests; its return value is the exit code.
using ChildMain = int (*)(const std::vector<std::string>& args);
bool RegisterChild(const char* name, ChildMain body);
#define MS_TEST_CHILD(name)                                                              \
  static int name##_ChildMain(const std::vector<std::string>& args);                     \
  static const bool name##_registered = ::TestSupport::RegisterChild(#name, name##_ChildMain); \
  static int name##_ChildMain(const std::vector<std::string>& args)

// Quotes one argument so that the Windows command-line rules split it back unchanged.
std::string QuoteArgument(const std::string& arg);
// Starts `program` with the arguments (each quoted). Returns the process handle (null on
// failure, with the last error of CreateProcessA); the caller closes it.
HANDLE StartProgram(const std::string& program, const std::vector<std::string>& args = {});
// Runs `program` with the arguments and returns its exit code, or -1 when it could not be
// started (a test failure) or did not end within `milliseconds`.
long RunProgram(const std::string& program, const std::vector<std::string>& args,
                DWORD milliseconds = 60000);
// A command-line tool built beside the test executables: <build>\tools\NAME[.exe].
std::string BuiltToolPath(const std::string& name);

// Starts this test executable as child NAME with the arguments (each quoted by the Windows
// rules). Returns the process handle (null on failure); the caller closes it.
HANDLE StartChild(const std::string& name, const std::vector<std::string>& args = {});
// Waits up to `milliseconds` for the process to end and returns its exit code, or -1 on time-out
// or failure.
long WaitChild(HANDLE process, DWORD milliseconds);
// Starts `program` twice at once with the two command lines that `commands` gives for each of
// `rounds` rounds (round number in decimal), and expects every run to end with exit code 0.
void RunPairsAtOnce(const std::string& program, int rounds,
                    const std::function<std::pair<std::vector<std::string>, std::vector<std::string>>(
                        const std::string& round)>& commands);
// Waits up to `milliseconds` for a file to appear (how children say they are ready).
bool WaitForFile(const std::string& path, DWORD milliseconds);

// The path of the running test executable.
std::string SelfPath();

// Makes `folder` the current folder for the scope; the previous one comes back after.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder);
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::string m_Previous;
};

// Sets a variable of the process environment for one scope; the old value comes back after
// (a test run may itself pass GTEST_OUTPUT to every test program).
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  bool Set() const { return m_Set; }

 private:
  const char* m_Name;
  bool m_Had = false;
  bool m_Set = false;
  std::string m_Old;
};

}  // namespace TestSupport
