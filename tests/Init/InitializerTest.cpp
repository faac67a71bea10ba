// Start-up and shut-down of the framework, each run in a fresh child process (the thread
// manager's stop-all and the callback lists act once per process). The child logs what it sees
// at each step to a file; the parent checks the order and the contents.
#include <string>
#include <vector>

#include "Base/AppFrame/CAppInitializer.h"
#include "Base/AppFrame/CInitializerScript.h"
#include "Base/Auxiliary/CDebugWindow.h"
#include "Base/Template/function_callback_vm0.h"
#include "Base/Thread/CThreadManager.h"
#include "Base/Thread/IThread.h"
#include "common/TestSupport.h"
#include "Init/ThreadWatch.h"
#include "System/SystemQueries.h"

namespace {

using Marrowstone::Base::AppFrame::CAppInitializer;
using Marrowstone::Base::Auxiliary::CDebugWindow;
using Marrowstone::Base::Template::function_callback_vm0;

constexpr DWORD kPatience = 30000;

std::string CurrentFolder() {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  return std::string(buffer, length <= MAX_PATH ? length : 0);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// What the child reports at each step: the step, the current folder, whether the initializer is
// published (and then the "Marker" setting), whether the debug output object exists and whether
// its timer thread runs.
class StepLog {
 public:
  explicit StepLog(std::string path) : m_Path(std::move(path)) {}

  void Step(const char* name) {
    std::string line = name;
    line += " folder=" + CurrentFolder();
    auto* script = CAppInitializer::GetInitializerScript();
    line += script != nullptr ? " marker=" + script->GetValue("Marker") : std::string(" unpublished");
    line += CDebugWindow::IsCreated() ? " debug" : " no-debug";
    if (CDebugWindow::IsCreated()) {
      auto* timer = dynamic_cast<Marrowstone::Base::Thread::IThread*>(
          CDebugWindow::GetInstance()->GetIntervalTimer());
      line += timer != nullptr && timer->IsRunning() ? " timer-running" : " timer-ended";
    }
    m_Text += line + "\n";
    TestSupport::WriteFileBytes(m_Path, m_Text);
  }

  void FirstInit() { Step("init-1"); }
  void SecondInit() { Step("init-2"); }
  void LateInit() { Step("late-init"); }
  void Finalize() {
    // The threads were stopped before the finalize list runs: a stop-all now finds it done.
    Step(Marrowstone::Base::Thread::CThreadManager::GetInstance()->StopAll() ? "final-before-stop"
                                                                            : "final");
  }
  void LateFinalize() { Step("late-final"); }

 private:
  std::string m_Path;
  std::string m_Text;
};

// args: log path [, program path that the initializer takes for its own]
MS_TEST_CHILD(InitSequence) {
  if (args.size() > 1) CAppInitializer::SetModulePathForTesting(args[1]);
  StepLog log(args.at(0));
  CAppInitializer::RegisterInitializeCallback(
      new function_callback_vm0<StepLog>(&log, &StepLog::FirstInit));
  CAppInitializer::RegisterFinalizeCallback(
      new function_callback_vm0<StepLog>(&log, &StepLog::Finalize));
  CAppInitializer::RegisterInitializeCallback(
      new function_callback_vm0<StepLog>(&log, &StepLog::SecondInit));
  log.Step("start");
  InitTest::TimerThreadWatch watch;
  {
    char commandLine[] = "";
    CAppInitializer initializer(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
    log.Step("constructed");
    if (!watch.Arm(CDebugWindow::GetInstance()->GetIntervalTimer())) log.Step("watch-not-armed");
    CAppInitializer::RegisterInitializeCallback(
        new function_callback_vm0<StepLog>(&log, &StepLog::LateInit));
    CAppInitializer::RegisterFinalizeCallback(
        new function_callback_vm0<StepLog>(&log, &StepLog::LateFinalize));
  }
  log.Step("destroyed");
  // Stopping all threads ended the debug output object's timer thread for good.
  log.Step(watch.WaitEnded() ? "timer-thread-ended" : "timer-thread-alive");
  return 0;
}

// Runs the child in `startFolder` (which holds the settings) and returns its log lines.
std::vector<std::string> RunSequence(const std::string& startFolder,
                                     const std::vector<std::string>& args) {
  const std::string before = CurrentFolder();
  EXPECT_TRUE(SetCurrentDirectoryA(startFolder.c_str()));
  HANDLE child = TestSupport::StartChild("InitSequence", args);
  SetCurrentDirectoryA(before.c_str());
  EXPECT_NE(child, nullptr);
  if (child == nullptr) return {};
  EXPECT_EQ(TestSupport::WaitChild(child, kPatience), 0);
  CloseHandle(child);
  std::string text;
  EXPECT_TRUE(TestSupport::ReadFileBytes(args.at(0), text));
  return SplitLines(text);
}

std::string ProgramFolder() {
  std::string folder, file;
  Marrowstone::Setup::SplitPath(TestSupport::SelfPath(), folder, file);
  return folder;
}

class Initializer : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryA((m_Start / "cfg").c_str(), nullptr));
    ASSERT_TRUE(TestSupport::WriteFileBytes(m_Start / "cfg\\init.ini", "Marker fromStart\r\n"));
    // The settings must come from the starting folder; the program's folder has none.
    ASSERT_EQ(GetFileAttributesA((ProgramFolder() + "\\cfg\\init.ini").c_str()),
              INVALID_FILE_ATTRIBUTES);
  }
  TestSupport::TempDir m_Start;
  TestSupport::TempDir m_Logs;
};

TEST_F(Initializer, StartUpAndShutDownRunInOrder) {
  const std::string start = m_Start.Path();
  const std::string program = ProgramFolder();
  const std::vector<std::string> expected = {
      "start folder=" + start + " unpublished no-debug",
      // Settings read from the starting folder and published before the initialize list runs;
      // the debug output object comes after it, the folder change last.
      "init-1 folder=" + start + " marker=fromStart no-debug",
      "init-2 folder=" + start + " marker=fromStart no-debug",
      "constructed folder=" + program + " marker=fromStart debug timer-running",
      // Shut-down: threads stopped first, then the finalize list (the settings still readable),
      // a finalize callback registered late included; the initialize callback registered after
      // construction is never called.
      "final folder=" + program + " marker=fromStart debug timer-ended",
      "late-final folder=" + program + " marker=fromStart debug timer-ended",
      "destroyed folder=" + program + " unpublished debug timer-ended",
      "timer-thread-ended folder=" + program + " unpublished debug timer-ended",
  };
  EXPECT_EQ(RunSequence(start, {m_Logs / "log.txt"}), expected);
}

// A program in a drive's root makes the bare drive ("X:") the folder, which Windows resolves to
// that drive's current folder. On the drive the process started on, that is the starting folder
// itself; with "X:\" it would have been the root.
TEST_F(Initializer, ProgramInADriveRootKeepsThatDrivesFolder) {
  const std::string start = m_Start.Path();
  const std::string rootProgram = start.substr(0, 2) + "\\setup.exe";
  const std::vector<std::string> lines = RunSequence(start, {m_Logs / "log.txt", rootProgram});
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "constructed folder=" + start + " marker=fromStart debug timer-running");
}

TEST(InitializerFolder, ProgramFolderOfAPath) {
  struct Case {
    const char* program;
    const char* folder;
  } cases[] = {
      {"C:\\Setup\\setup.exe", "C:\\Setup"},
      {"C:\\setup.exe", "C:"},
      {"C:/Games//Setup/setup.exe", "C:\\Games\\Setup"},
      // A trail byte 0x5C is not taken for the folder's final backslash.
      {"C:\\\x83\x5C\\setup.exe", "C:\\\x83\x5C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CAppInitializer::ProgramFolderOf(c.program), c.folder) << c.program;
  }
}

}  // namespace
