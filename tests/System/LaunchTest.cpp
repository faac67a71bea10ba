// Starting programs and opening documents.
#include <cstdlib>
#include <string>

#include "common/TestSupport.h"
#include "System/SystemQueries.h"

namespace {

using namespace Marrowstone::Setup;
using TestSupport::TempDir;

using TestSupport::ScopedVariable;

// Writes the arguments after the first (the report file) as "[a][b]..." into the report file.
MS_TEST_CHILD(WriteArgs) {
  if (args.empty()) return 2;
  std::string report;
  for (size_t i = 1; i < args.size(); ++i) report += "[" + args[i] + "]";
  return TestSupport::WriteFileBytes(args[0], report) ? 0 : 3;
}

// A copy of this test program in a folder whose name has blanks.
std::string CopyIntoFolderWithBlanks(const TempDir& dir) {
  const std::string self = TestSupport::SelfPath();
  if (!CreateDirectoryA((dir / "with blanks").c_str(), nullptr)) return std::string();
  const std::string copy = dir / ("with blanks\\" + self.substr(self.find_last_of('\\') + 1));
  return CopyFileA(self.c_str(), copy.c_str(), TRUE) ? copy : std::string();
}

TEST(RunCommandLine, EmptyLineOrMissingProgramFails) {
  TempDir dir;
  EXPECT_FALSE(RunCommandLine("", true, ""));
  EXPECT_FALSE(RunCommandLine(dir / "missing.exe", true, ""));
  EXPECT_FALSE(RunCommandLine("\"" + (dir / "missing dir\\x.exe") + "\" a", false, ""));
}

TEST(RunCommandLine, ProgramWithBlanksGetsItsArgumentsIntactAndIsWaitedFor) {
  TempDir dir;
  const std::string copy = CopyIntoFolderWithBlanks(dir);
  ASSERT_FALSE(copy.empty());
  const std::string report = dir / "args.txt";
  ASSERT_TRUE(RunCommandLine("\"" + copy + "\" --child WriteArgs \"" + report +
                                 "\" \"a b\" c \"\x83\x5c\"",
                             true, ""));
  // Waited for: the report is complete when the call returns.
  std::string seen;
  ASSERT_TRUE(TestSupport::ReadFileBytes(report, seen));
  EXPECT_EQ(seen, "[a b][c][\x83\x5c]");
}

TEST(RunCommandLine, BareProgramPathWithBlanksIsQuoted) {
  TempDir dir;
  const std::string copy = CopyIntoFolderWithBlanks(dir);
  ASSERT_FALSE(copy.empty());
  // Unquoted, Windows would take "<dir>\with" + ".exe" first: a decoy that is no program.
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "with.exe", "no program"));
  // Started without arguments, the copy runs its tests: filtered to none, it only writes a
  // report into its working folder, which shows that it ran.
  const ScopedVariable filter("GTEST_FILTER", "-*");
  const ScopedVariable output("GTEST_OUTPUT", "xml:ran.xml");
  ASSERT_TRUE(filter.Set() && output.Set());
  EXPECT_TRUE(RunCommandLine(copy, true, dir.Path()));
  EXPECT_NE(GetFileAttributesA((dir / "ran.xml").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(ShellRunProgram, StartsAndWaits) {
  TempDir dir;
  const std::string report = dir / "args.txt";
  ASSERT_TRUE(ShellRunProgram(TestSupport::SelfPath(), true, dir.Path(),
                              "--child WriteArgs \"" + report + "\" \"x y\""));
  std::string seen;
  ASSERT_TRUE(TestSupport::ReadFileBytes(report, seen));
  EXPECT_EQ(seen, "[x y]");
  EXPECT_FALSE(ShellRunProgram(dir / "missing.exe", true, "", ""));
}

TEST(ShellOpenFile, MissingFileFails) {
  TempDir dir;
  EXPECT_FALSE(ShellOpenFile(nullptr, dir / "missing.txt", ""));
  EXPECT_FALSE(ShellOpenFile(nullptr, dir / "missing.txt", "open"));
}

}  // namespace
