// The program's own command line natively: arguments in the locale's encoding arrive in code
// page 932 through GetCommandLineA and __argv; code page 932 bytes passed on by CreateProcessA
// stay as they are.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "Platform/Posix/PathMap.h"
#include "common/TestSupport.h"

extern char** environ;

namespace {

using TestSupport::TempDir;

// Runs this test program as child NAME with the arguments as they are (as a shell passes them,
// not through CreateProcessA, which passes code page 932); its exit code, or -1.
int RunChildDirectly(const std::string& name, std::vector<std::string> args) {
  std::string self;
  if (!Platform::Posix::ToPosixPath(TestSupport::SelfPath().c_str(), self)) return -1;
  args.insert(args.begin(), {self, "--child", name});
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Writes GetCommandLineA and then each of __argv (after the child's name), one a line, to the
// file named by the first argument.
MS_TEST_CHILD(CommandLineReport) {
  std::string report = std::string(GetCommandLineA()) + "\n";
  for (int i = 0; i < __argc; ++i) report += std::string(__argv[i]) + "\n";
  return TestSupport::WriteFileBytes(args.at(0), report) ? 0 : 1;
}

TEST(CommandLine, ArgumentsArriveInCodePage932) {
  TempDir dir;
  const std::string report = dir / "report.txt";
  // 画像 in UTF-8 (the locale's text) and in code page 932 (bytes a parent passed on).
  const std::string utf8 = "\xE7\x94\xBB\xE5\x83\x8F", cp932 = "\x89\xE6\x91\x9C";
  TestSupport::ScopedVariable lang("LANG", "C.UTF-8");
  TestSupport::ScopedVariable all("LC_ALL", "C.UTF-8");
  EXPECT_EQ(0, RunChildDirectly("CommandLineReport", {report, utf8, cp932, "a b", ""}));
  std::string text;
  ASSERT_TRUE(TestSupport::ReadFileBytes(report, text));
  const std::string tail = " " + cp932 + " " + cp932 + " \"a b\" \"\"\n";
  EXPECT_NE(std::string::npos, text.find(tail)) << text;
  EXPECT_NE(std::string::npos, text.find("\n" + cp932 + "\n" + cp932 + "\na b\n\n")) << text;

  // Neither UTF-8 nor code page 932 (a lone 0xFF), or a character code page 932 lacks (U+1F600):
  // the program ends at the first use with exit code 2, before it sees anything.
  for (const std::string bad : {"\xFF", "\xF0\x9F\x98\x80"}) {
    EXPECT_EQ(2, RunChildDirectly("CommandLineReport", {dir / "refused.txt", bad}));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "refused.txt").c_str()));
  }
}

}  // namespace
