// The tool changes nothing: the same files, records and times before and after it ran, and the
// setup started right after still runs (the tool took no mutex and left none behind). Also the
// two forms of its report.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "Diagnose/DiagnoseFixture.h"
#include "Texts/DiagnoseExpected.h"
#include "common/DialogDriver.h"
#include "setup/SetupFlow.h"
#include "tools/diagnose/DiagnoseTool.h"
#include "tools/diagnose/TargetText.h"

namespace {

using namespace Marrowstone::Tools::Diagnose;

constexpr DWORD kPatience = 60000;

// One entry of a folder tree: relative path, attributes, size, creation and last-write times.
using Entry = std::tuple<std::string, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD>;

void Walk(const std::string& folder, const std::string& relative, std::vector<Entry>& entries) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    entries.emplace_back(relative + name, data.dwFileAttributes, data.nFileSizeLow,
                         data.nFileSizeHigh, data.ftCreationTime.dwLowDateTime,
                         data.ftCreationTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime,
                         data.ftLastWriteTime.dwHighDateTime);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Walk(folder + "\\" + name, relative + name + "\\", entries);
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

// The folder itself, then everything below it.
std::vector<Entry> Tree(const std::string& folder) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAA data;
  HANDLE self = FindFirstFileA(folder.c_str(), &data);
  if (self != INVALID_HANDLE_VALUE) {
    entries.emplace_back("", data.dwFileAttributes, data.nFileSizeLow, data.nFileSizeHigh,
                         data.ftCreationTime.dwLowDateTime, data.ftCreationTime.dwHighDateTime,
                         data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime);
    FindClose(self);
  }
  Walk(folder, "", entries);
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Runs the setup's own flow from the folder args[0] (in this test program, so that its boxes can
// be answered on both targets); writes the transcript to args[1].
MS_TEST_CHILD(DiagnoseThenSetup) {
  if (!SetCurrentDirectoryA(args.at(0).c_str())) return 3;
  char commandLine[] = "";
  const TestSupport::DialogRun run =
      TestSupport::RunDialogs("box answer no\nbox answer ok\n", [&] {
        Marrowstone::Setup::RunSetup(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
      });
  TestSupport::WriteFileBytes(args.at(1), run.error + "\n" + run.transcript);
  return run.ok ? 0 : 1;
}

using NothingChanged = DiagnoseFixture;

TEST_F(NothingChanged, ToolThenSetup) {
  std::string records;
  ASSERT_TRUE(TestSupport::ReadFileBytes(m_Sandbox.File(), records));
  const std::vector<Entry> installation = Tree(m_Root.Path());
  const std::vector<Entry> appData = Tree(m_Sandbox.Folder());
  ASSERT_FALSE(installation.empty());
  ASSERT_EQ(appData.size(), 2u) << [&] { std::string names; for (const Entry& e : appData) names += "[" + std::get<0>(e) + "]"; return names; }();  // the record folder and the record file

  for (const char* form : {"", "--json"}) {
    std::vector<std::string> args = {"--dir", SetupFolder()};
    if (*form) args.push_back(form);
    EXPECT_EQ(TestSupport::RunProgram(TestSupport::BuiltToolPath("diagnose"), args, kPatience), 0)
        << form;
  }
  EXPECT_TRUE(Tree(m_Root.Path()) == installation) << "the installation changed";
  EXPECT_TRUE(Tree(m_Sandbox.Folder()) == appData) << "the record folder changed";
  std::string after;
  ASSERT_TRUE(TestSupport::ReadFileBytes(m_Sandbox.File(), after));
  EXPECT_EQ(after, records);

  // The setup started right after gets through its running-game check to the question.
  const std::string transcriptFile = m_Root / "transcript.txt";
  HANDLE setup = TestSupport::StartChild("DiagnoseThenSetup", {SetupFolder(), transcriptFile});
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(TestSupport::WaitChild(setup, kPatience), 0);
  CloseHandle(setup);
  std::string transcript;
  ASSERT_TRUE(TestSupport::ReadFileBytes(transcriptFile, transcript));
  EXPECT_NE(transcript.find("box \"" + App() + DiagnoseExpected::CAPTION + "\" icon=none buttons=yesno"),
            std::string::npos)
      << transcript;
  EXPECT_EQ(transcript.find(DiagnoseExpected::GAME_RUNNING), std::string::npos) << transcript;
}

// The report for people: one line per fact, the verdict last, with the exit code.
TEST_F(NothingChanged, TextReport) {
  ToolOutput output;
  EXPECT_EQ(RunTool({"--dir", SetupFolder()}, output), kReady);
  EXPECT_FALSE(output.json);
  const std::string& text = output.out;
  EXPECT_NE(text.find("  AppName           " + App() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Message03         (empty)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  text              \"" + App() + DiagnoseExpected::MESSAGE01 + "\\r\\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  data folder       " + High() + "\\data  (layout code 2)\n"), std::string::npos)
      << text;
  const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
  EXPECT_EQ(last.compare(0, 26, "verdict             ready:"), 0) << last;
  EXPECT_NE(last.find("(exit code 0)"), std::string::npos) << last;

  RemoveSetting("GameUninstall");
  ToolOutput missing;
  RunTool({"--dir", SetupFolder()}, missing);
  EXPECT_NE(missing.out.find("  GameUninstall     (missing)\n"), std::string::npos) << missing.out;
}

// The report for programs: one UTF-8 object with the documented fields.
TEST_F(NothingChanged, JsonReport) {
  ToolOutput output;
  EXPECT_EQ(RunTool({"--json", "--dir", SetupFolder()}, output), kReady);
  EXPECT_TRUE(output.json);
  const std::string& json = output.out;
  ASSERT_FALSE(json.empty());
  EXPECT_EQ(json.front(), '{');
  EXPECT_EQ(json.substr(json.size() - 2), "}\n");
  const std::string app = Cp932ToUtf8(App());
  EXPECT_EQ(app.compare(0, 12, "\xe6\x98\x9f\xe8\xa6\x8b\xe3\x81\xae\xe4\xb8\x98"), 0) << "UTF-8";
  for (const std::string& part :
       {std::string("\"verdict\":{\"exitCode\":0,\"reason\":\"ready\""),
        "\"game\":{\"name\":\"" + app + "\",\"state\":\"free\"",
        std::string("\"layoutCode\":\"2\""),
        std::string("{\"key\":\"Message03\",\"present\":true,\"value\":\"\"}"),
        std::string("\"state\":\"available\""),
        "\"text\":\"" + app + Cp932ToUtf8(DiagnoseExpected::MESSAGE01) + "\\r\\n",
        std::string("\"requiredBytes\":3000")}) {
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  }
  // Backslashes of paths are escaped; no raw control byte is left.
  EXPECT_NE(json.find("\\\\Installer\\\\install.exe"), std::string::npos) << json;
  for (size_t i = 0; i + 1 < json.size(); ++i) {
    EXPECT_GE(static_cast<unsigned char>(json[i]), 0x20) << "at " << i;
  }
}

}  // namespace
