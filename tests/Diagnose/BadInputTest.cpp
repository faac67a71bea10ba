// Damaged inputs: each is reported in one line naming the file and the problem, and the rest of
// the report is still made.
#include <gtest/gtest.h>

#include "Base/File/CPakWriter.h"
#include "Diagnose/DiagnoseFixture.h"
#include "Records/RecordBytes.h"
#include "Texts/DiagnoseExpected.h"
#include "tools/diagnose/DiagnoseTool.h"

namespace {

using namespace Marrowstone::Tools::Diagnose;
using Marrowstone::Setup::EditionState;

using BadInput = DiagnoseFixture;

// The report goes on past a bad input: the records are read and the editions decided.
void ExpectWholeReport(const Diagnosis& d) {
  // The three records and two editions come from the fixture's DefaultRecords. Edition 1 staying
  // Available shows that the bad input did not stop the edition checks.
  EXPECT_EQ(d.recordState, RecordFileState::Readable);
  EXPECT_EQ(d.records.size(), 3u);
  ASSERT_EQ(d.editions.size(), 2u);
  EXPECT_EQ(d.editions[1].status.state, EditionState::Available);
}

TEST_F(BadInput, SettingsMissingOrEmpty) {
  const std::string ini = SetupFolder() + "\\cfg\\init.ini";
  // The missing file is reported by its full path followed by ": missing", and no setting counts
  // as present.
  ASSERT_TRUE(DeleteFileA(ini.c_str()));
  Diagnosis d = Diagnose();
  EXPECT_FALSE(d.settingsLoaded);
  EXPECT_TRUE(HasProblem(d, ini, ": missing")) << Problems(d);
  for (const SettingValue& s : d.settings) EXPECT_FALSE(s.present) << s.key;
  // With no AppName, the game's mutex has no name to look up.
  EXPECT_EQ(d.gameMutex.state, MutexState::Unnamed);
  EXPECT_EQ(d.verdict, Verdict::NoRecord) << d.verdictText;
  ExpectWholeReport(d);

  // A zero-byte file is a separate case from a missing one and gets its own ": empty" line.
  ASSERT_TRUE(TestSupport::WriteFileBytes(ini, ""));
  d = Diagnose();
  EXPECT_TRUE(HasProblem(d, ini, ": empty")) << Problems(d);
  ExpectWholeReport(d);
}

TEST_F(BadInput, SettingsInAPackAreReadFromIt) {
  std::string text;
  for (const std::string& line : m_Lines) text += line + "\r\n";
  std::string archive;
  // The archive's only entry holds the same lines the fixture would write as init.ini.
  ASSERT_TRUE(Marrowstone::Base::File::CPakWriter::BuildArchive({{"init.ini", text}}, 6, archive));
  const std::string ini = SetupFolder() + "\\cfg\\init.ini";
  ASSERT_TRUE(DeleteFileA(ini.c_str()));
  // The cfg folder is empty once init.ini is gone, so it can be removed. The settings then exist
  // only inside cfg.pak beside it, and the diagnosis must name that archive as their source.
  ASSERT_TRUE(RemoveDirectoryA((SetupFolder() + "\\cfg").c_str()));
  ASSERT_TRUE(TestSupport::WriteFileBytes(SetupFolder() + "\\cfg.pak", archive));
  const Diagnosis d = Diagnose();
  EXPECT_TRUE(d.settingsLoaded);
  EXPECT_EQ(d.settingsSource, Marrowstone::Base::File::FileSource::Archive);
  EXPECT_EQ(d.settingsArchive, SetupFolder() + "\\cfg.pak");
  EXPECT_EQ(d.gameMutex.name, App());
  EXPECT_EQ(d.verdict, Verdict::Ready) << d.verdictText << "\n" << Problems(d);
}

TEST_F(BadInput, ValuesLongerThanAPathField) {
  // 200 double-byte characters: 400 bytes, too long for the setup's fields.
  std::string longName;
  // Two bytes per pass, so 200 passes make the 400 bytes that the problem line below reports.
  for (int i = 0; i < 200; ++i) longName += "\x90\xaf";
  SetSetting("AppName", longName);
  SetSetting("GameExecute", std::string(300, 'g'));
  const Diagnosis d = Diagnose();
  const std::string ini = SetupFolder() + "\\cfg\\init.ini";
  EXPECT_TRUE(HasProblem(d, ini, "AppName is 400 bytes")) << Problems(d);
  EXPECT_TRUE(HasProblem(d, ini, "GameExecute is 300 bytes")) << Problems(d);
  // No target name is kept from the over-long values.
  EXPECT_TRUE(d.state.m_TargetName.empty());
  // The mutex is named by the whole value, as the setup names it.
  EXPECT_EQ(d.gameMutex.name, longName);
  // Nothing holds a mutex under that long name, so it reads as Free.
  EXPECT_EQ(d.gameMutex.state, MutexState::Free);
  EXPECT_EQ(d.verdict, Verdict::NoRecord);
  ExpectWholeReport(d);
}

TEST_F(BadInput, InstallerMissingOrAFolder) {
  const std::string ini = SetupFolder() + "\\cfg\\init.ini";
  // With InstallExecute removed, the problem line names the settings file, since there is no
  // installer path to name.
  RemoveSetting("InstallExecute");
  Diagnosis d = Diagnose();
  EXPECT_TRUE(HasProblem(d, ini, "InstallExecute is missing")) << Problems(d);
  EXPECT_EQ(d.verdict, Verdict::InstallerMissing);
  ExpectWholeReport(d);

  // Installer is a folder that UseSetupFolder created, so the path exists but is not a file. The
  // problem line names that folder's full path.
  SetSetting("InstallExecute", "Installer");
  d = Diagnose();
  EXPECT_TRUE(HasProblem(d, SetupFolder() + "\\Installer", "is a folder")) << Problems(d);
  EXPECT_EQ(d.verdict, Verdict::InstallerMissing);

  // This path lies under an existing folder, but the file was never written.
  SetSetting("InstallExecute", "Installer\\gone.exe");
  d = Diagnose();
  EXPECT_TRUE(HasProblem(d, SetupFolder() + "\\Installer\\gone.exe", "does not exist")) << Problems(d);
  ExpectWholeReport(d);
}

TEST_F(BadInput, RecordFileMissingDamagedOrAFolder) {
  const std::string file = m_Sandbox.File();
  struct Case {
    const char* what;
    std::string bytes;
    const char* problem;
    size_t records;
  };
  // One encoded record for the game's own name; the cases build damaged files around it.
  const std::string one = RecordBytes::Record(App(), High(), High() + "\\sys_1.pak");
  // A count of 5 with one whole record plus its first 100 bytes gives 1 record. A 2-byte file
  // cannot hold the 4-byte count, giving 0. One record followed by "xyz" leaves 3 trailing bytes.
  // An empty file gives 0 records and no problem at all.
  const Case cases[] = {
      {"count beyond the records", RecordBytes::U32(5) + one + one.substr(0, 100), "the count says 5",
       1},
      {"shorter than a count", std::string("\x01\x00", 2), "shorter than the 4-byte record count", 0},
      {"bytes after the records", RecordBytes::U32(1) + one + "xyz", "3 bytes after", 1},
      {"empty", "", nullptr, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(m_Sandbox.WriteRecordFile(c.bytes)) << c.what;
    const Diagnosis d = Diagnose();
    EXPECT_EQ(d.recordState, RecordFileState::Readable) << c.what;
    EXPECT_EQ(d.records.size(), c.records) << c.what;
    if (c.problem) EXPECT_TRUE(HasProblem(d, file, c.problem)) << c.what << "\n" << Problems(d);
    else EXPECT_TRUE(d.problems.empty()) << c.what << "\n" << Problems(d);
    // The game counts as found only when its record, the one record here, could be read.
    EXPECT_EQ(d.game.found, c.records > 0) << c.what;
    EXPECT_EQ(d.editions.size(), 2u);
  }

  ASSERT_TRUE(DeleteFileA(file.c_str()));
  Diagnosis d = Diagnose();
  EXPECT_EQ(d.recordState, RecordFileState::Missing);
  EXPECT_TRUE(HasProblem(d, file, "missing")) << Problems(d);
  // Diagnosing a missing record file must not create it.
  EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing was created";
  EXPECT_EQ(d.verdict, Verdict::NoRecord);

  // A folder at the record file's path is reported as a folder, and edition 0 then reads as
  // NotInstalled. The folder is removed afterwards.
  ASSERT_TRUE(CreateDirectoryA(file.c_str(), nullptr));
  d = Diagnose();
  EXPECT_EQ(d.recordState, RecordFileState::Folder);
  EXPECT_TRUE(HasProblem(d, file, "a folder")) << Problems(d);
  EXPECT_EQ(d.editions[0].status.state, EditionState::NotInstalled);
  RemoveDirectoryA(file.c_str());
}

TEST_F(BadInput, SetupFolderWithABlankAndA5CTrailByte) {
  // Moves the whole setup (settings, add-on and installer) into the awkward folder before
  // diagnosing.
  UseSetupFolder(m_Root / DiagnoseExpected::AWKWARD_FOLDER);
  const Diagnosis d = Diagnose();
  EXPECT_EQ(d.verdict, Verdict::Ready) << d.verdictText << "\n" << Problems(d);
  EXPECT_EQ(d.installer, Installer());
  // 3000 = the 2000 bytes of voice2.pak plus the 1000 of x.txt, both written under Voice by
  // UseSetupFolder.
  EXPECT_EQ(d.requiredBytes, kAddOnBytes);
  // The question line must hold the installer path inside quotes.
  EXPECT_NE(d.questionLine.find("\"" + Installer() + "\""), std::string::npos) << d.questionLine;
}

TEST_F(BadInput, WrongUseIsExitCode2) {
  // The wrong uses are: an unknown flag, --dir without a value, --dir with an empty value, a
  // folder that does not exist, and a file instead of a folder.
  const std::vector<std::vector<std::string>> wrong = {
      {"--bogus"}, {"--dir"}, {"--dir", ""}, {"--dir", m_Root / "no such folder"},
      {"--dir", SetupFolder() + "\\cfg\\init.ini"}};
  for (const auto& args : wrong) {
    ToolOutput output;
    // Each wrong use must exit with kUsage, print the usage to the error stream and print nothing
    // to standard output. args[0] labels the failing case.
    EXPECT_EQ(RunTool(args, output), kUsage) << args[0];
    EXPECT_NE(output.err.find("usage: diagnose"), std::string::npos) << output.err;
    EXPECT_TRUE(output.out.empty());
  }
  ToolOutput help;
  // --help is not an error: it exits with kReady and prints the usage on standard output.
  EXPECT_EQ(RunTool({"--help"}, help), kReady);
  EXPECT_NE(help.out.find("usage: diagnose"), std::string::npos);
}

}  // namespace
