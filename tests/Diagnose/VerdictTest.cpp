// The diagnosis of each situation the setup can meet: what it reports and its verdict.
#include <gtest/gtest.h>

#include "Base/AppFrame/CSingleApp.h"
#include "Diagnose/DiagnoseFixture.h"
#include "Dialogs/DialogTestSupport.h"
#include "Texts/DiagnoseExpected.h"
#include "setup/Records/CSetupHelper2.h"
#include "System/SystemQueries.h"
#include "tools/diagnose/TargetText.h"

namespace {

using namespace Marrowstone::Tools::Diagnose;
using Marrowstone::Setup::EditionState;
using Marrowstone::Setup::LocationCheck;

// Upper bound for every wait on a child process or a signal file in these tests; a child that is
// never released gives up after it.
constexpr DWORD kPatience = 60000;

// Quotes without escaping, just as the expected command lines are built: Q("a b") gives "\"a b\"".
std::string Q(const std::string& value) { return "\"" + value + "\""; }

// Holds the named mutex args[0] until the file args[1] appears; says so with "<args[1]>.held".
MS_TEST_CHILD(DiagnoseHoldMutex) {
  // TRUE asks to own the mutex from the start, so the name exists for as long as this child keeps
  // it.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, args.at(0).c_str());
  if (mutex == nullptr) return 2;
  // The ".held" file is what Holder's constructor waits for, so the parent diagnoses only after
  // the mutex really exists.
  TestSupport::WriteFileBytes(args.at(1) + ".held", "");
  const bool released = TestSupport::WaitForFile(args.at(1), kPatience);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  // 0 means released in time, 1 means the wait ran out, and 2 (above) means no mutex;
  // Holder::Release hands this code back to the test.
  return released ? 0 : 1;
}

// A setup of the folder args[0] (program file args[1]) caught while it looks records up: its
// single-instance mutex and the record file open, until the file args[2] appears.
MS_TEST_CHILD(DiagnoseRunningSetup) {
  // The mutex name is derived from the full program path through CSingleApp::MutexNameFor, so the
  // diagnosis probes the same name for that folder.
  const std::string program = args.at(0) + "\\" + args.at(1);
  HANDLE mutex = CreateMutexA(nullptr, TRUE,
                              Marrowstone::Base::AppFrame::CSingleApp::MutexNameFor(program).c_str());
  if (mutex == nullptr) return 2;
  bool released;
  {
    // Inner scope: the records object lives only while the child waits, and it is destroyed before
    // the mutex handle is closed.
    Marrowstone::Base::Auxiliary::CSetupHelper2 records;
    TestSupport::WriteFileBytes(args.at(2) + ".held", "");
    released = TestSupport::WaitForFile(args.at(2), kPatience);
  }
  CloseHandle(mutex);
  return released ? 0 : 1;
}

// A child started with a release file, released and waited for at the end of the scope.
class Holder {
 public:
  // args is taken by value so the release path can be appended as the last argument, which is
  // args[1] or args[2] in the children above. Held becomes true only when the child started and
  // wrote "<release>.held" within kPatience.
  Holder(const char* child, std::vector<std::string> args, const TestSupport::TempDir& dir)
      : m_Release(dir / "release") {
    args.push_back(m_Release);
    m_Process = TestSupport::StartChild(child, args);
    // A constructor cannot abort the test, so a failed start is reported here and shows up as
    // Held() being false.
    EXPECT_NE(m_Process, nullptr);
    m_Held = m_Process != nullptr && TestSupport::WaitForFile(m_Release + ".held", kPatience);
  }
  // Releasing in the destructor lets the child end even when an ASSERT leaves the scope early.
  ~Holder() { Release(); }
  bool Held() const { return m_Held; }
  // Release can be called more than once: after the first call the handle is null and the stored
  // code comes back; -1 means no child ever ran.
  long Release() {
    if (!m_Process) return m_Code;
    // Creating the release file is what ends the child's WaitForFile.
    TestSupport::WriteFileBytes(m_Release, "");
    m_Code = TestSupport::WaitChild(m_Process, kPatience);
    CloseHandle(m_Process);
    m_Process = nullptr;
    return m_Code;
  }

 private:
  std::string m_Release;
  HANDLE m_Process = nullptr;
  bool m_Held = false;
  long m_Code = -1;
};

using Verdicts = DiagnoseFixture;

// Everything in place: the question, its exact command line, both editions available.
TEST_F(Verdicts, FineInstallationIsReady) {
  const Diagnosis d = Diagnose();
  EXPECT_EQ(d.verdict, Verdict::Ready) << d.verdictText << "\n" << Problems(d);
  EXPECT_EQ(d.exitCode, 0);
  EXPECT_TRUE(d.problems.empty()) << Problems(d);
  EXPECT_EQ(d.settingsSource, Marrowstone::Base::File::FileSource::Plain);
  EXPECT_EQ(d.instanceMutex.state, MutexState::Free);
  EXPECT_EQ(d.gameMutex.state, MutexState::Free);
  EXPECT_EQ(d.gameMutex.name, App());
  EXPECT_EQ(d.recordState, RecordFileState::Readable);
  // The default records are the game's own plus one per edition; the next test erases the first to
  // keep only the editions'.
  EXPECT_EQ(d.records.size(), 3u);
  EXPECT_EQ(d.lookup.taken, 0);
  EXPECT_EQ(d.game.layout.folder, High() + "\\data");
  EXPECT_EQ(d.game.layout.code, "2");
  EXPECT_EQ(d.game.sysPak, High() + "\\sys_1.pak");
  EXPECT_EQ(d.question.caption, App() + DiagnoseExpected::CAPTION);
  EXPECT_EQ(d.question.text, App() + DiagnoseExpected::MESSAGE01 + "\r\n" +
                                 DiagnoseExpected::MESSAGE02 + "\r\n" + DiagnoseExpected::MESSAGE04);
  // Twelve quoted arguments, counting the installer. "f" is second, the fifth is the data folder,
  // and the last is the layout code found for the High folder.
  EXPECT_EQ(d.questionLine, Q(Installer()) + " \"f\" " + Q(App()) + " " + Q(Voice()) + " " +
                                Q(High() + "\\data") +
                                " \"hoshimi.exe\" \"uninstall.exe\" \"f\" \"f\" \"f\" \"0\" \"2\"");
  EXPECT_EQ(d.requiredBytes, kAddOnBytes);
  EXPECT_EQ(d.target.check, LocationCheck::Passed);
  ASSERT_EQ(d.editions.size(), 2u);
  const std::string folders[] = {High(), Low()};
  for (int i = 0; i < 2; ++i) {
    const EditionReport& e = d.editions[i];
    EXPECT_EQ(e.status.state, EditionState::Available) << e.edition;
    EXPECT_EQ(e.status.text, folders[i]);
    // An edition's line has "t" second and stops after nine arguments, with that edition's folder
    // fifth.
    EXPECT_EQ(e.commandLine, Q(Installer()) + " \"t\" " + Q(e.names.plainName) + " " + Q(Voice()) +
                                 " " + Q(folders[i]) + " \"hoshimi.exe\" \"uninstall.exe\" \"f\" \"f\"");
    EXPECT_EQ(e.check.check, LocationCheck::Passed);
  }
}

TEST_F(Verdicts, GameRunningStopsAndAskingLeavesTheMutexFree) {
  {
    // The child owns a mutex named App(), the same name the diagnosis reports as gameMutex.name.
    Holder game("DiagnoseHoldMutex", {App()}, m_Root);
    ASSERT_TRUE(game.Held());
    const Diagnosis d = Diagnose();
    EXPECT_EQ(d.gameMutex.state, MutexState::Exists);
    EXPECT_EQ(d.verdict, Verdict::GameRunning);
    EXPECT_EQ(d.exitCode, 1);
    EXPECT_NE(d.verdictText.find(DiagnoseExpected::GAME_RUNNING), std::string::npos) << d.verdictText;
    // The rest of the report is still made.
    EXPECT_EQ(d.game.layout.code, "2");
    EXPECT_EQ(d.editions.size(), 2u);
    EXPECT_EQ(game.Release(), 0) << "the holder kept its mutex throughout";
  }
  // After the scope the child has exited and its handle is gone, so the verdict is Ready again.
  EXPECT_EQ(Diagnose().verdict, Verdict::Ready);
  // Asking created nothing: the game's mutex is new to the next one who creates it.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, App().c_str());
  // CreateMutexA reports ERROR_ALREADY_EXISTS when the name already exists; ERROR_SUCCESS shows
  // the diagnosis left no handle open on it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(mutex);
}

TEST_F(Verdicts, NoRecordAsksButCannotInstall) {
  std::vector<Rec> records = DefaultRecords();
  records.erase(records.begin());  // only the editions' records
  ASSERT_TRUE(WriteRecords(records));
  const Diagnosis d = Diagnose();
  EXPECT_EQ(d.verdict, Verdict::NoRecord);
  EXPECT_EQ(d.exitCode, 1);
  EXPECT_FALSE(d.game.found);
  // -1 means no record was taken.
  EXPECT_EQ(d.lookup.taken, -1);
  // The fifth and the twelfth argument are empty.
  EXPECT_EQ(d.questionLine, Q(Installer()) + " \"f\" " + Q(App()) + " " + Q(Voice()) +
                                " \"\" \"hoshimi.exe\" \"uninstall.exe\" \"f\" \"f\" \"f\" \"0\" \"\"");
  EXPECT_EQ(d.editions[0].status.state, EditionState::Available);
}

TEST_F(Verdicts, DeadRecordIsPassedOverForALaterLiveOne) {
  // Index 0 matches App() but its check path is gone, so it is passed over. Index 1 has another
  // name and is neither passed over nor taken. Index 2 is the first live match and is taken, and
  // index 3, a later match, is never reached.
  ASSERT_TRUE(WriteRecords({{App(), High(), m_Root / "gone\\sys_1.pak"},
                            {"other", High(), High() + "\\sys_1.pak"},
                            {App(), Low(), Low() + "\\sys_1.pak"},
                            {App(), High(), High() + "\\sys_1.pak"}}));
  const Diagnosis d = Diagnose();
  EXPECT_EQ(d.verdict, Verdict::Ready) << d.verdictText;
  EXPECT_EQ(d.lookup.taken, 2);
  EXPECT_EQ(d.lookup.passedOver, std::vector<int>{0});
  EXPECT_EQ(d.lookup.notReached, std::vector<int>{3});
  EXPECT_FALSE(d.records[0].live);
  EXPECT_EQ(d.game.installDirectory, Low());
  EXPECT_EQ(d.game.layout.folder, Low());
  // The Low folder gives code "0" where the High data folder gave "2".
  EXPECT_EQ(d.game.layout.code, "0");
}

TEST_F(Verdicts, DeadRecordAloneIsNoRecord) {
  // The check path "gone" does not exist, so the only matching record is dead.
  ASSERT_TRUE(WriteRecords({{App(), High(), m_Root / "gone"}}));
  const Diagnosis d = Diagnose();
  EXPECT_EQ(d.verdict, Verdict::NoRecord);
  EXPECT_EQ(d.lookup.passedOver, std::vector<int>{0});
  EXPECT_NE(d.verdictText.find("passed over"), std::string::npos) << d.verdictText;
}

TEST_F(Verdicts, SysPakMissingStops) {
  // The record stays live through another check path while sys_1.pak is gone.
  ASSERT_TRUE(WriteRecords({{App(), High(), High() + "\\data"}}));
  ASSERT_TRUE(DeleteFileA((High() + "\\sys_1.pak").c_str()));
  const Diagnosis d = Diagnose();
  EXPECT_EQ(d.verdict, Verdict::SysPakMissing);
  EXPECT_EQ(d.exitCode, 1);
  EXPECT_NE(d.verdictText.find(DiagnoseExpected::NO_BONUS), std::string::npos) << d.verdictText;
  EXPECT_TRUE(HasProblem(d, High() + "\\sys_1.pak", "missing")) << Problems(d);
  // Looked for in the install folder, not in the data folder.
  ASSERT_TRUE(TestSupport::WriteFileBytes(High() + "\\data\\sys_1.pak", "pak"));
  EXPECT_EQ(Diagnose().verdict, Verdict::SysPakMissing);
}

TEST_F(Verdicts, EditionAlreadyAddedAndVcEditionInstalled) {
  // voice2.pak in the High folder makes that edition AlreadyAdded, and the path appears in its
  // reason.
  ASSERT_TRUE(TestSupport::WriteFileBytes(High() + "\\voice2.pak", "voice"));
  std::vector<Rec> records = DefaultRecords();
  // A VC record for the Low edition whose check path (Low's sys_1.pak) exists makes Low
  // VcInstalled; its folder, m_Root/Vc, shows up in the reason.
  records.push_back({Marrowstone::Setup::LowEditionNames().vcName, m_Root / "Vc", Low() + "\\sys_1.pak"});
  ASSERT_TRUE(WriteRecords(records));
  const Diagnosis d = Diagnose();
  ASSERT_EQ(d.editions.size(), 2u);
  EXPECT_EQ(d.editions[0].status.state, EditionState::AlreadyAdded);
  EXPECT_EQ(d.editions[0].status.text, DiagnoseExpected::ALREADY_ADDED);
  EXPECT_NE(d.editions[0].reason.find(High() + "\\voice2.pak"), std::string::npos) << d.editions[0].reason;
  EXPECT_TRUE(d.editions[0].commandLine.empty());
  EXPECT_EQ(d.editions[1].status.state, EditionState::VcInstalled);
  EXPECT_EQ(d.editions[1].status.text, DiagnoseExpected::VC_INSTALLED);
  EXPECT_NE(d.editions[1].reason.find(m_Root / "Vc"), std::string::npos) << d.editions[1].reason;
  // The question does not look at the editions: the setup still installs after Yes.
  EXPECT_EQ(d.verdict, Verdict::Ready);
}

TEST_F(Verdicts, CdromTargetIsRefused) {
  const DialogTest::CdromDrive cdrom(m_Root.Path());
  if (cdrom.Letter() == 0) GTEST_SKIP() << cdrom.Why();
  const std::string drive = std::string(1, cdrom.Letter()) + ":";
  // Natively the drive is this test's folder; elsewhere only the edition's folder lies there.
  const bool ours = GetFileAttributesA((drive + "\\Game\\HoshimiLow\\sys_1.pak").c_str()) !=
                    INVALID_FILE_ATTRIBUTES;
  std::vector<Rec> records = DefaultRecords();
  // records[2] is the Low edition's record (order: game, High, Low), now placed on the read-only
  // drive.
  records[2].folder = drive + "\\Game\\HoshimiLow";
  // Only when the drive is ours can the game record move there too, putting the install target on
  // the CD-ROM and giving TargetRefused.
  if (ours) records[0] = {App(), drive + "\\Game\\HoshimiLow", Low() + "\\sys_1.pak"};
  ASSERT_TRUE(WriteRecords(records));
  const Diagnosis d = Diagnose();
  EXPECT_EQ(d.editions[1].status.state, EditionState::Available);
  EXPECT_EQ(d.editions[1].check.check, LocationCheck::ReadOnlyDrive);
  EXPECT_EQ(d.editions[1].check.driveType, static_cast<UINT>(DRIVE_CDROM));
  EXPECT_STREQ(d.editions[1].check.message, DiagnoseExpected::READ_ONLY);
  EXPECT_EQ(d.editions[0].check.check, LocationCheck::Passed);
  if (ours) {
    EXPECT_EQ(d.verdict, Verdict::TargetRefused) << d.verdictText;
    EXPECT_EQ(d.target.check, LocationCheck::ReadOnlyDrive);
  }
}

// The free space the diagnosis sees, for every drive.
std::uint64_t g_Free = 0;
// Matches GetDiskFreeSpaceExA's signature; the path is ignored and all three counts are g_Free, so
// every drive looks the same and the call always succeeds.
BOOL WINAPI FakeFreeSpace(LPCSTR, PULARGE_INTEGER available, PULARGE_INTEGER total,
                          PULARGE_INTEGER free) {
  available->QuadPart = g_Free;
  total->QuadPart = g_Free;
  free->QuadPart = g_Free;
  return TRUE;
}
Marrowstone::Setup::GetDiskFreeSpaceExFunction LookupFake() { return &FakeFreeSpace; }

TEST_F(Verdicts, TooLittleSpaceIsRefused) {
  using namespace Marrowstone::Setup;
  // The saved table is put back before any check, so no later test inherits the fake even if
  // checks fail.
  const DiskFreeSpaceApi saved = DiskFreeSpaceFunctions();
  DiskFreeSpaceFunctions().lookupEx = &LookupFake;
  g_Free = kAddOnBytes;  // equal is too little
  const Diagnosis d = Diagnose();
  // One byte more than required is enough, so free space must be strictly greater than
  // kAddOnBytes.
  g_Free = kAddOnBytes + 1;
  const Diagnosis enough = Diagnose();
  DiskFreeSpaceFunctions() = saved;

  EXPECT_EQ(d.verdict, Verdict::TargetRefused);
  EXPECT_EQ(d.exitCode, 1);
  EXPECT_EQ(d.target.check, LocationCheck::NotEnoughSpace);
  EXPECT_EQ(d.target.freeBytes, kAddOnBytes);
  EXPECT_NE(d.verdictText.find(DiagnoseExpected::NO_SPACE), std::string::npos) << d.verdictText;
  // Each edition's check goes through the same fake, so each reports NotEnoughSpace with the same
  // free bytes.
  for (const EditionReport& e : d.editions) {
    EXPECT_EQ(e.check.check, LocationCheck::NotEnoughSpace) << e.edition;
    EXPECT_EQ(e.freeBytes, kAddOnBytes);
  }
  EXPECT_EQ(enough.verdict, Verdict::Ready) << enough.verdictText;
}

TEST_F(Verdicts, RecordFileLockedByARunningSetup) {
  {
    // The child creates the instance mutex for this setup's folder and program and holds the
    // record file open until released.
    Holder setup("DiagnoseRunningSetup", {SetupFolder(), SetupProgramName()}, m_Root);
    ASSERT_TRUE(setup.Held());
    const Diagnosis d = Diagnose();
    EXPECT_EQ(d.instanceMutex.state, MutexState::Exists) << d.instanceMutex.name;
    EXPECT_EQ(d.recordState, RecordFileState::Locked);
    EXPECT_TRUE(HasProblem(d, m_Sandbox.File(), "in use")) << Problems(d);
    EXPECT_EQ(d.verdict, Verdict::SetupRunning);
    EXPECT_EQ(d.exitCode, 1);
    // The rest is reported as the setup would find it now: no record.
    EXPECT_FALSE(d.game.found);
    EXPECT_EQ(d.editions[0].status.state, EditionState::NotInstalled);
    EXPECT_EQ(setup.Release(), 0);
  }
  // Once the child has closed the record file and its mutex, the diagnosis finds everything Ready.
  EXPECT_EQ(Diagnose().verdict, Verdict::Ready);
}

}  // namespace
