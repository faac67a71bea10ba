// The single-instance guard: its mutex name, and second processes of the same or another
// program file.
#include <string>
#include <vector>

#include "Base/AppFrame/CSingleApp.h"
#include "common/TestSupport.h"

namespace {

using Marrowstone::Base::AppFrame::CSingleApp;

constexpr DWORD kPatience = 30000;
constexpr int kSingle = 10;
constexpr int kNotSingle = 20;

bool CopyProgram(const std::string& from, const std::string& to) {
  return CopyFileA(from.c_str(), to.c_str(), TRUE) != FALSE;
}

// Starts `program` (this test executable or a copy of it) as child `name`.
HANDLE StartProgram(const std::string& program, const std::string& name,
                    const std::string& argument = "") {
  std::vector<std::string> args = {"--child", name};
  if (!argument.empty()) args.push_back(argument);
  return TestSupport::StartProgram(program, args);
}

// Whether `program`, started now, finds itself the only instance.
int ProbeFrom(const std::string& program) {
  HANDLE child = StartProgram(program, "SingleProbe");
  EXPECT_NE(child, nullptr) << program;
  if (child == nullptr) return -1;
  const long code = TestSupport::WaitChild(child, kPatience);
  CloseHandle(child);
  return static_cast<int>(code);
}

MS_TEST_CHILD(SingleProbe) {
  CSingleApp guard;
  return guard.IsSingle() ? kSingle : kNotSingle;
}

// Holds the guard until the file named by the argument appears; says it holds by creating
// "<argument>.held".
MS_TEST_CHILD(SingleHolder) {
  CSingleApp guard;
  if (!guard.IsSingle()) return kNotSingle;
  TestSupport::WriteFileBytes(args.at(0) + ".held", "");
  return TestSupport::WaitForFile(args.at(0), kPatience) ? kSingle : 1;
}

TEST(SingleAppName, SlashesAndUpperCaseOutsideDoubleByteCharacters) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\Games\\Setup.exe", "C:/GAMES/SETUP.EXE"},
      {"c:\\games\\setup.EXE", "C:/GAMES/SETUP.EXE"},
      {"\\\\server\\share\\a.exe", "//SERVER/SHARE/A.EXE"},
      // Trail bytes 0x5C ("\"), 0x61 ("a") and 0x7A ("z") stay as they are.
      {"C:\\\x83\x5C\\a.exe", "C:/\x83\x5C/A.EXE"},
      {"C:\\x\x83\x61y\\\x83\x7A.exe", "C:/X\x83\x61Y/\x83\x7A.EXE"},
      // A lead byte at the very end has no partner.
      {"c:\\a\x83", "C:/A\x83"},
  };
  for (const Case& c : cases) EXPECT_EQ(CSingleApp::MutexNameFor(c.path), c.name) << c.path;
}

TEST(SingleApp, SecondRunOfTheSameProgramFileIsNotSingle) {
  const std::string self = TestSupport::SelfPath();
  {
    CSingleApp guard;
    ASSERT_TRUE(guard.IsSingle());
    EXPECT_EQ(ProbeFrom(self), kNotSingle);
    // The same file reached through a path in other letter case gives the same name.
    std::string lowered = self;
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    EXPECT_EQ(ProbeFrom(lowered), kNotSingle) << lowered;
  }
  EXPECT_EQ(ProbeFrom(self), kSingle) << "closing the guard gives the name up";
}

TEST(SingleApp, CopyInAnotherFolderIsSingle) {
  TestSupport::TempDir folder;
  const std::string copy = folder / "setup.exe";
  ASSERT_TRUE(CopyProgram(TestSupport::SelfPath(), copy));
  CSingleApp guard;
  ASSERT_TRUE(guard.IsSingle());
  EXPECT_EQ(ProbeFrom(copy), kSingle);
}

// A folder named by a double-byte character whose trail byte is 0x5C: the running copy's mutex
// has exactly the name with that byte kept, and a second run of the copy is held back.
TEST(SingleApp, DoubleByteTrailBackslashIsKeptInTheName) {
  TestSupport::TempDir folder;
  const std::string sjisFolder = folder / "\x83\x5C";
  ASSERT_TRUE(CreateDirectoryA(sjisFolder.c_str(), nullptr));
  const std::string copy = sjisFolder + "\\setup.exe";
  ASSERT_TRUE(CopyProgram(TestSupport::SelfPath(), copy));

  const std::string release = folder / "release";
  HANDLE holder = StartProgram(copy, "SingleHolder", release);
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(TestSupport::WaitForFile(release + ".held", kPatience));

  const std::string expected = CSingleApp::MutexNameFor(folder.Path()) + "/\x83\x5C/SETUP.EXE";
  SetLastError(0xdeadbeef);
  HANDLE same = CreateMutexA(nullptr, FALSE, expected.c_str());
  EXPECT_NE(same, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << expected;
  if (same != nullptr) CloseHandle(same);

  EXPECT_EQ(ProbeFrom(copy), kNotSingle);
  ASSERT_TRUE(TestSupport::WriteFileBytes(release, ""));
  EXPECT_EQ(TestSupport::WaitChild(holder, kPatience), kSingle);
  CloseHandle(holder);
}

}  // namespace
