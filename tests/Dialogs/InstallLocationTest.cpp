// The install-location dialog (template 106) through the dialog driver.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Dialogs/DialogTestSupport.h"
#include "Platform/UiScript/UiScript.h"
#include "Records/AppDataSandbox.h"
#include "System/SystemQueries.h"
#include "Texts/Expected.h"
#include "setup/SetupDialogs.h"

namespace {

using namespace Marrowstone::Setup;
using Marrowstone::UiScript::Quote;
using TestSupport::TempDir;

// The free space the dialog sees: the next answer of a queue (the last one repeats), with the
// roots that were asked.
std::deque<std::uint64_t> g_FreeAnswers;
std::vector<std::string> g_FreeRoots;
BOOL WINAPI FakeFreeSpace(LPCSTR root, PULARGE_INTEGER available, PULARGE_INTEGER total,
                          PULARGE_INTEGER free) {
  g_FreeRoots.push_back(root);
  const std::uint64_t answer = g_FreeAnswers.front();
  if (g_FreeAnswers.size() > 1) g_FreeAnswers.pop_front();
  available->QuadPart = answer;
  total->QuadPart = answer;
  free->QuadPart = answer;
  return TRUE;
}
GetDiskFreeSpaceExFunction LookupFakeFreeSpace() { return &FakeFreeSpace; }

std::string ErrorBox(const char* message) {
  return "box " + Quote(Expected::ERROR_BOX_CAPTION) + " icon=error buttons=ok owned\n  " + Quote(message) +
         "\n> answer ok\n";
}

class LocationDialog : public testing::Test {
 protected:
  LocationDialog() : m_SavedFree(DiskFreeSpaceFunctions()) {
    DiskFreeSpaceFunctions().lookupEx = &LookupFakeFreeSpace;
    g_FreeAnswers = {10ull << 30};
    g_FreeRoots.clear();
    EXPECT_TRUE(CreateDirectoryA(Disk().c_str(), nullptr));
    SetupState& state = TheSetupState();
    state.m_TargetName.Assign(Expected::HIGH_PLAIN);
    state.m_TargetDirectory.Assign("C:\\Game\\\x8d\x82\x89\xf0\x91\x9c\x93\x78");
    state.m_DiskDirectory.Assign(Disk());
  }
  ~LocationDialog() override { DiskFreeSpaceFunctions() = m_SavedFree; }

  std::string Disk() const { return m_Dir / "disk"; }
  // The add-on: files of these sizes, the second one in a sub-folder.
  void WriteAddOn(std::uint64_t first, std::uint64_t second = 0) {
    ASSERT_TRUE(DialogTest::WriteSparseFile(Disk() + "\\voice2.pak", first));
    ASSERT_TRUE(CreateDirectoryA((Disk() + "\\sub").c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(DialogTest::WriteSparseFile(Disk() + "\\sub\\readme.txt", second));
  }
  TestSupport::DialogRun Show(const std::string& script, INT_PTR* result) {
    return DialogTest::ShowDialog(LocationMenu::kTemplate, &InstallLocationDialogProc, script,
                                  result);
  }

  AppDataSandbox m_Sandbox;
  DialogTest::ScopedSetupState m_State;
  DiskFreeSpaceApi m_SavedFree;
  TempDir m_Dir;
};

TEST_F(LocationDialog, ShowsFolderSizesAndCaption) {
  struct Case {
    std::uint64_t first, second, free;
    const char* required;
    const char* freeText;
  } cases[] = {
      {1048575, 0, 1048575, "0 MB", "0 MB"},
      {1048570, 6, 1048576, "1 MB", "1 MB"},
      {5ull << 30, 1, (5ull << 30) + 123, "5120 MB", "5120 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.required);
    WriteAddOn(c.first, c.second);
    g_FreeAnswers = {c.free};
    g_FreeRoots.clear();
    INT_PTR result = -1;
    const TestSupport::DialogRun run = Show("dialog 106 press 1012\n", &result);
    EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
    EXPECT_EQ(result, 2);
    EXPECT_EQ(DialogTest::FirstLine(run.transcript),
              "dialog 106 " + Quote(Expected::HIGH_LOCATION_CAPTION));
    EXPECT_EQ(DialogTest::ControlLine(run.transcript, "static", 1020),
              "  static 1020 " + Quote(TheSetupState().m_TargetDirectory.str()));
    EXPECT_EQ(DialogTest::ControlLine(run.transcript, "static", 1014),
              "  static 1014 " + Quote(c.required));
    EXPECT_EQ(DialogTest::ControlLine(run.transcript, "static", 1015),
              "  static 1015 " + Quote(c.freeText));
    EXPECT_EQ(TheSetupState().m_RequiredBytes, c.first + c.second);
    EXPECT_EQ(g_FreeRoots, std::vector<std::string>{"C:\\"});
  }
  // The record file and its folder exist afterwards.
  EXPECT_NE(GetFileAttributesA(m_Sandbox.File().c_str()), INVALID_FILE_ATTRIBUTES);
}

// Ways out without the checks, and the start when they pass; the bitmap loaded from
// m_DialogBitmap is shown and deleted once at every closing.
TEST_F(LocationDialog, ResultsAndTheBitmap) {
  WriteAddOn(100);
  ASSERT_TRUE(TestSupport::WriteFileBytes(m_Dir / "pic.bmp", DialogTest::BitmapFileBytes()));
  TheSetupState().m_DialogBitmap.Assign(m_Dir / "pic.bmp");
  struct Case {
    const char* script;
    INT_PTR result;
  } cases[] = {
      {"dialog 106 press 1012\n", 2},
      {"dialog 106 close\n", 0},
      {"dialog 106 press 3\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    DialogTest::DeletionCounter deletions;
    INT_PTR result = -1;
    const TestSupport::DialogRun run = Show(c.script, &result);
    EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(DialogTest::ControlLine(run.transcript, "bitmap", 1013),
              "  bitmap 1013 image=bitmap:3x2");
    EXPECT_EQ(InstallLocationBitmap(), nullptr);
    // The loaded bitmap and the template's bitmap the control gave back, once each.
    EXPECT_EQ(DialogTest::DeletionCounter::Total(), 2);
  }
  // Without a loadable file, bitmap 103 stays and nothing is deleted.
  TheSetupState().m_DialogBitmap.Assign(m_Dir / "missing.bmp");
  DialogTest::DeletionCounter deletions;
  INT_PTR result = -1;
  const TestSupport::DialogRun run = Show("dialog 106 press 1012\n", &result);
  EXPECT_EQ(DialogTest::ControlLine(run.transcript, "bitmap", 1013),
            "  bitmap 1013 image=resource:103");
  EXPECT_EQ(DialogTest::DeletionCounter::Total(), 0);
}

// Folders without a drive letter are refused before anything else; the dialog stays open.
TEST_F(LocationDialog, FolderWithoutDriveLetterRefused) {
  WriteAddOn(100);
  for (const char* folder : {"", "Game\\data", "\\Game", "\\\\server\\share\\Game"}) {
    SCOPED_TRACE(folder);
    TheSetupState().m_TargetDirectory.Assign(folder);
    INT_PTR result = -1;
    const TestSupport::DialogRun run =
        Show("dialog 106 press 3\nbox answer ok\ndialog 106 press 1012\n", &result);
    EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
    EXPECT_EQ(result, 2);
    EXPECT_NE(run.transcript.find("> press 3\n" + ErrorBox(Expected::INVALID_FOLDER) + "dialog 106"),
              std::string::npos)
        << run.transcript;
  }
}

// Free space must exceed the required size: equal is refused, one byte more passes. The free
// space is measured again at each press, and a failed check leaves the sizes as they were.
TEST_F(LocationDialog, FreeSpaceMeasuredAgainAndEqualIsTooLittle) {
  WriteAddOn(3u << 20, 5);
  const std::uint64_t required = (3u << 20) + 5;
  // Opening: 1 MB free; first press: exactly the required size; second press: one byte more.
  g_FreeAnswers = {1u << 20, required, required + 1};
  INT_PTR result = -1;
  const TestSupport::DialogRun run =
      Show("dialog 106 press 3\nbox answer ok\ndialog 106 press 3\n", &result);
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(result, 1);
  EXPECT_NE(run.transcript.find("> press 3\n" + ErrorBox(Expected::NO_SPACE) + "dialog 106"),
            std::string::npos)
      << run.transcript;
  EXPECT_EQ(g_FreeRoots, (std::vector<std::string>{"C:\\", "C:\\", "C:\\"}));
  // Shown again after the message, unchanged.
  for (int showing : {0, 1}) {
    EXPECT_EQ(DialogTest::ControlLine(run.transcript, "static", 1014, showing),
              "  static 1014 \"3 MB\"");
    EXPECT_EQ(DialogTest::ControlLine(run.transcript, "static", 1015, showing),
              "  static 1015 \"1 MB\"");
  }
  EXPECT_EQ(TheSetupState().m_RequiredBytes, required);
}

// The whole 64-bit size of a 5 GiB add-on is needed: 4 GiB free is not enough.
TEST_F(LocationDialog, FiveGibibyteAddOnNeedsFiveGibibytes) {
  WriteAddOn(5ull << 30);
  g_FreeAnswers = {4ull << 30};
  INT_PTR result = -1;
  const TestSupport::DialogRun run =
      Show("dialog 106 press 3\nbox answer ok\ndialog 106 press 1012\n", &result);
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(result, 2);
  EXPECT_NE(run.transcript.find(ErrorBox(Expected::NO_SPACE)), std::string::npos) << run.transcript;
  EXPECT_EQ(DialogTest::ControlLine(run.transcript, "static", 1014), "  static 1014 \"5120 MB\"");
}

// A folder on a CD-ROM drive is refused, before the free space is looked at.
TEST_F(LocationDialog, CdromDriveRefused) {
  WriteAddOn(100);
  const DialogTest::CdromDrive cdrom(m_Dir.Path());
  if (cdrom.Letter() == 0) GTEST_SKIP() << cdrom.Why();
  TheSetupState().m_TargetDirectory.Assign(std::string(1, cdrom.Letter()) + ":\\Game");
  g_FreeAnswers = {10ull << 30};
  INT_PTR result = -1;
  const TestSupport::DialogRun run =
      Show("dialog 106 press 3\nbox answer ok\ndialog 106 close\n", &result);
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(result, 0);
  EXPECT_NE(run.transcript.find("> press 3\n" + ErrorBox(Expected::READ_ONLY) + "dialog 106"),
            std::string::npos)
      << run.transcript;
}

// The add-on folder missing, or a file: nothing to count, "0 MB".
TEST_F(LocationDialog, MissingAddOnFolderCountsNothing) {
  ASSERT_TRUE(TestSupport::WriteFileBytes(m_Dir / "file", "abc"));
  for (const std::string& disk : {m_Dir / "missing", m_Dir / "file"}) {
    TheSetupState().m_DiskDirectory.Assign(disk);
    TheSetupState().m_RequiredBytes = 77;
    INT_PTR result = -1;
    const TestSupport::DialogRun run = Show("dialog 106 press 3\n", &result);
    EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(TheSetupState().m_RequiredBytes, 0u);
    EXPECT_EQ(DialogTest::ControlLine(run.transcript, "static", 1014), "  static 1014 \"0 MB\"");
  }
}

}  // namespace
