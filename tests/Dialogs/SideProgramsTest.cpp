// The main menu's readme and side installers really start: copies of this test program stand in
// for them and report how they were started.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Dialogs/DialogTestSupport.h"
#include "System/SystemQueries.h"
#include "setup/SetupDialogs.h"

namespace {

using namespace Marrowstone::Setup;
using TestSupport::ScopedVariable;
using TestSupport::TempDir;

constexpr const char* kProbeVariable = "MS_DIALOGS_LAUNCH_REPORTS";

// Run only in a started copy (selected through the environment it inherits): writes what it was
// started with into a new file of the report folder: its program, its arguments after the
// program, one a line, and its current folder.
TEST(DISABLED_LaunchProbe, Report) {
  const char* folder = std::getenv(kProbeVariable);
  ASSERT_NE(folder, nullptr);
  std::string report = "program " + TestSupport::SelfPath() + "\n";
  const std::vector<std::string> args = testing::internal::GetArgvs();
  for (size_t i = 1; i < args.size(); ++i) report += "arg " + args[i] + "\n";
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  report += "folder " + std::string(current) + "\n";
  const std::string name = std::string(folder) + "\\" + std::to_string(GetCurrentProcessId());
  // Written beside, then moved in, so the test never reads half a report.
  ASSERT_TRUE(TestSupport::WriteFileBytes(name + ".tmp", report));
  ASSERT_TRUE(MoveFileExA((name + ".tmp").c_str(), (name + ".txt").c_str(), 0));
}

// The reports in a folder, once there are `count` of them (or the time-out has passed).
std::vector<std::string> WaitForReports(const std::string& folder, size_t count, DWORD milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    std::vector<std::string> reports;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\*.txt").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string bytes;
        if (TestSupport::ReadFileBytes(folder + "\\" + data.cFileName, bytes)) reports.push_back(bytes);
      } while (FindNextFileA(search, &data));
      FindClose(search);
    }
    if (reports.size() >= count || std::chrono::steady_clock::now() >= deadline) return reports;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The value of the first line of a report that starts with `key` and a blank.
std::string Field(const std::string& report, const std::string& key) {
  const size_t at = report.find(key + " ");
  if (at == std::string::npos) return std::string();
  const size_t begin = at + key.size() + 1;
  return report.substr(begin, report.find('\n', begin) - begin);
}

// A copy of a started program may still be running after its report: it can be removed once it
// has ended.
void RemoveWhenEnded(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!TestSupport::RemoveTree(path) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class SidePrograms : public testing::Test {
 protected:
  SidePrograms()
      : m_Current(m_Setup.Path()),
        m_Reports(kProbeVariable, Reports().c_str()),
        m_Filter("GTEST_FILTER", "DISABLED_LaunchProbe.Report"),
        m_Disabled("GTEST_ALSO_RUN_DISABLED_TESTS", "1"),
        m_Output("GTEST_OUTPUT", "") {
    EXPECT_TRUE(CreateDirectoryA(Reports().c_str(), nullptr));
    // The side installers are found beside the program: here the setup's folder stands in for
    // the test program's own.
    SetupFolder() = m_Setup.Path();
    DialogSystemCalls().moduleDirectory = [] { return SetupFolder(); };
    for (const char* program : {"DirectX9\\dxsetup.exe", "SpeechSDK51\\setup.exe", "LangPack\\setup.exe"}) {
      const std::string path = m_Setup / program;
      EXPECT_TRUE(CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), nullptr));
      EXPECT_TRUE(CopyFileA(TestSupport::SelfPath().c_str(), path.c_str(), TRUE)) << path;
      m_Copies.push_back(path);
    }
  }
  ~SidePrograms() override {
    for (const std::string& copy : m_Copies) RemoveWhenEnded(copy);
  }
  std::string Reports() const { return m_Setup / "reports"; }
  static std::string& SetupFolder() {
    static std::string folder;
    return folder;
  }

  DialogTest::ScopedSetupState m_State;
  TempDir m_Setup;
  TestSupport::ScopedCurrentFolder m_Current;
  ScopedVariable m_Reports, m_Filter, m_Disabled, m_Output;
  std::vector<std::string> m_Copies;
};

// Each installer button starts its program, found in the program's folder by its full path,
// without parameters and without waiting: the menu stays open, and pressing DirectX twice starts it twice.
TEST_F(SidePrograms, InstallersStartFromTheSetupFolderAndDirectXTwice) {
  INT_PTR result = -1;
  const TestSupport::DialogRun run = DialogTest::ShowDialog(
      MainMenu::kTemplate, &MainMenuDialogProc,
      "dialog 101 press 1006\ndialog 101 press 1006\ndialog 101 press 1016\n"
      "dialog 101 press 1008\ndialog 101 press 2\n",
      &result);
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(result, 0);
  const std::vector<std::string> reports = WaitForReports(Reports(), 4, 60000);
  ASSERT_EQ(reports.size(), 4u);
  std::map<std::string, int> started;
  for (const std::string& report : reports) {
    SCOPED_TRACE(report);
    std::string program = Field(report, "program");
    // The program as a path below the setup's folder, in either letter case.
    ASSERT_GT(program.size(), m_Setup.Path().size());
    EXPECT_EQ(ToLowerAscii(program.substr(0, m_Setup.Path().size())), ToLowerAscii(m_Setup.Path()));
    ++started[program.substr(m_Setup.Path().size() + 1)];
    EXPECT_EQ(report.find("\narg "), std::string::npos) << "no parameters";
    EXPECT_EQ(Field(report, "folder"), m_Setup.Path());
  }
  EXPECT_EQ(started, (std::map<std::string, int>{{"DirectX9\\dxsetup.exe", 2},
                                                 {"SpeechSDK51\\setup.exe", 1},
                                                 {"LangPack\\setup.exe", 1}}));
}

// The readme is opened with the verb "edit": the program registered for it gets the file.
TEST_F(SidePrograms, ReadmeOpensWithTheEditVerb) {
  ASSERT_TRUE(TestSupport::WriteFileBytes(m_Setup / "readme.txt", "readme"));
  const std::string editor = m_Setup / "editor.exe";
  ASSERT_TRUE(CopyFileA(TestSupport::SelfPath().c_str(), editor.c_str(), TRUE));
  m_Copies.push_back(editor);
  const DialogTest::ScopedEditVerb verb(editor);
  INT_PTR result = -1;
  const TestSupport::DialogRun run = DialogTest::ShowDialog(
      MainMenu::kTemplate, &MainMenuDialogProc, "dialog 101 press 1005\ndialog 101 press 2\n",
      &result);
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(result, 0);
  // Natively "edit" hands the readme to the desktop's opener, not to a registered program, so the
  // editor here never starts (the whole-program tests check the opener); no report can come.
  const std::vector<std::string> reports =
      WaitForReports(Reports(), 1, verb.Registered() ? 60000 : 0);
  const bool started = reports.size() == 1 &&
                       Field(reports[0], "arg") == m_Setup / "readme.txt" &&
                       Field(reports[0], "folder") == m_Setup.Path();
  MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Posix, started)
      << (reports.empty() ? std::string("no report") : reports[0]);
}

}  // namespace
