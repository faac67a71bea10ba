// The layer's front ends as whole programs see them: the console front end through a
// pseudo-terminal, and the scripted front end configured by the layer's environment variables.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/TestSupport.h"

namespace {

// Closes the dialog with the id of the command (IDCANCEL too); disables 1006 and puts the shield
// on 1007 when the menu comes up.
INT_PTR CALLBACK EndWithCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    if (HWND directX = GetDlgItem(dialog, 1006)) EnableWindow(directX, FALSE);
    if (HWND web = GetDlgItem(dialog, 1007)) SendMessageA(web, BCM_SETSHIELD, 0, 1);
    return FALSE;
  }
  if (message == WM_COMMAND) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

INT_PTR Show(int id) {
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(id), nullptr, EndWithCommand, 0);
}

// "エラー" and "ゲーム起動中" in code page 932.
const char kError[] = "\x83\x47\x83\x89\x81\x5B";
const char kGameRunning[] = "\x83\x51\x81\x5B\x83\x80\x8B\x4E\x93\xAE\x92\x86";

MS_TEST_CHILD(ConsoleDialogs) {
  std::printf("result 101=%d\n", static_cast<int>(Show(101)));
  std::printf("result 104=%d\n", static_cast<int>(Show(104)));
  std::printf("result 106=%d\n", static_cast<int>(Show(106)));
  std::printf("result box=%d\n", MessageBoxA(nullptr, kGameRunning, kError, MB_YESNO | MB_ICONERROR));
  std::fflush(stdout);
  // After the end of input.
  SetLastError(0);
  INT_PTR dialog = Show(101);
  DWORD dialogError = GetLastError();
  int box = MessageBoxA(nullptr, "x", "y", MB_OK);
  std::printf("after end: dialog=%d (%lu) box=%d\n", static_cast<int>(dialog),
              static_cast<unsigned long>(dialogError), box);
  std::fflush(stdout);
  return 0;
}

MS_TEST_CHILD(ScriptedDialogs) {
  std::printf("101=%d\n", static_cast<int>(Show(101)));
  std::fflush(stdout);
  std::printf("104=%d\n", static_cast<int>(Show(104)));
  std::fflush(stdout);
  return 0;
}

// A child on a pseudo-terminal: what it writes can be waited for, and keys typed to it.
class Terminal {
 public:
  explicit Terminal(const char* child) {
    m_Pid = forkpty(&m_Master, nullptr, nullptr, nullptr);
    if (m_Pid == 0) {
      unsetenv("LC_ALL");
      unsetenv("LC_CTYPE");
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("MS_WIN32_UI");
      std::string self = "/proc/self/exe";
      execl(self.c_str(), "test_UiPosix", "--child", child, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (m_Master >= 0) close(m_Master);
    if (m_Pid > 0) waitpid(m_Pid, nullptr, 0);
  }
  bool Started() const { return m_Pid > 0; }
  // Reads until `text` has been written (true) or the child ends or 30 s pass (false).
  bool WaitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_Output.find(text, m_Seen) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{m_Master, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buffer[4096];
      ssize_t n = read(m_Master, buffer, sizeof buffer);
      if (n <= 0) return false;
      m_Output.append(buffer, static_cast<size_t>(n));
    }
    m_Seen = m_Output.find(text, m_Seen) + text.size();
    return true;
  }
  void Type(const std::string& keys) {
    ssize_t n = write(m_Master, keys.data(), keys.size());
    (void)n;
  }
  // Everything written since the last wait up to the text it waited for.
  const std::string& Output() const { return m_Output; }
  int Wait() {
    int status = 0;
    waitpid(m_Pid, &status, 0);
    m_Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int m_Master = -1;
  pid_t m_Pid = -1;
  std::string m_Output;
  size_t m_Seen = 0;
};

TEST(ConsoleFrontEndTest, DialogsAndBoxesOnATerminalInUtf8) {
  Terminal term("ConsoleDialogs");
  ASSERT_TRUE(term.Started());

  // Main menu: caption, image, buttons in tab order with keys, the disabled and the shielded one.
  ASSERT_TRUE(term.WaitFor("choice: ")) << term.Output();
  std::string menu = term.Output();
  EXPECT_NE(menu.find("== セットアップ ダイアログ =="), std::string::npos) << menu;
  EXPECT_NE(menu.find("[image bitmap resource 103]"), std::string::npos) << menu;
  EXPECT_NE(menu.find("1) 追加インストール"), std::string::npos) << menu;
  EXPECT_NE(menu.find("3) DirectX インストール  (disabled)"), std::string::npos) << menu;
  EXPECT_NE(menu.find("5) Webアンケート  [shield"), std::string::npos) << menu;
  EXPECT_NE(menu.find("――――重要――――"), std::string::npos) << menu;
  EXPECT_NE(menu.find("x) close"), std::string::npos) << menu;
  term.Type("3\n");
  ASSERT_TRUE(term.WaitFor("that button is disabled.")) << term.Output();
  term.Type("1\n");
  ASSERT_TRUE(term.WaitFor("result 101=1003")) << term.Output();

  // Edition selection: group boxes and texts; the close key gives IDCANCEL.
  ASSERT_TRUE(term.WaitFor("choice: ")) << term.Output();
  std::string edition = term.Output();
  EXPECT_NE(edition.find("== 追加インストール先の選択 =="), std::string::npos);
  EXPECT_NE(edition.find("-- 高解像度版のインストール場所 --"), std::string::npos);
  EXPECT_NE(edition.find("低解像度版インストール先"), std::string::npos);
  term.Type("x\n");
  ASSERT_TRUE(term.WaitFor("result 104=2")) << term.Output();

  // Install location.
  ASSERT_TRUE(term.WaitFor("choice: ")) << term.Output();
  EXPECT_NE(term.Output().find("2) インストール開始"), std::string::npos);
  EXPECT_NE(term.Output().find("インストール先アドレス表示位置"), std::string::npos);
  term.Type("2\n");
  ASSERT_TRUE(term.WaitFor("result 106=3")) << term.Output();

  // A message box with its icon and buttons; a box without Cancel has no close key.
  ASSERT_TRUE(term.WaitFor("choice: ")) << term.Output();
  std::string box = term.Output();
  EXPECT_NE(box.find("== [error] エラー =="), std::string::npos) << box;
  EXPECT_NE(box.find("ゲーム起動中"), std::string::npos) << box;
  EXPECT_NE(box.find("y) Yes  n) No\r\n"), std::string::npos) << box;  // no close key
  term.Type("x\n");
  ASSERT_TRUE(term.WaitFor("no such key")) << term.Output();
  term.Type("y\n");
  ASSERT_TRUE(term.WaitFor("result box=6")) << term.Output();

  // End of input: the calls fail as they can on Windows.
  ASSERT_TRUE(term.WaitFor("choice: ")) << term.Output();
  term.Type("\x04");
  ASSERT_TRUE(term.WaitFor("after end: dialog=-1 (1223) box=0")) << term.Output();
  EXPECT_EQ(term.Wait(), 0);
}

std::string PosixPath(const std::string& windowsPath) {
  std::string p = windowsPath.substr(2);  // "Z:" is the POSIX root
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

TEST(ScriptedFrontEndTest, WholeProgramRunsWriteTheTranscript) {
  struct Case {
    const char* script;
    long exitCode;
    const char* ending;  // the transcript's last line
  } cases[] = {
      {"dialog 101 press 1003\ndialog 104 press 1005\n", 0, "> press 1005\n"},
      {"dialog 101 press 1003\ndialog 106 close\n", 3,
       "! expected dialog 106 close (line 2), got dialog 104\n"},
      {"dialog 101 press 1003\ndialog 104 press 1005\nbox answer ok\n", 0,
       "! steps left: box answer ok (line 3)\n"},
      {"dialog 101 press\n", 3, "! script line 1: not a step: dialog 101 press\n"},
  };
  for (const Case& c : cases) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "script.txt", c.script));
    const std::string setting = "script:" + PosixPath(dir / "script.txt");
    const std::string transcriptPath = PosixPath(dir / "transcript.txt");
    TestSupport::ScopedVariable ui("MS_WIN32_UI", setting.c_str());
    TestSupport::ScopedVariable out("MS_WIN32_UI_TRANSCRIPT", transcriptPath.c_str());
    HANDLE child = TestSupport::StartChild("ScriptedDialogs");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(TestSupport::WaitChild(child, 60000), c.exitCode) << c.script;
    CloseHandle(child);
    std::string transcript;
    ASSERT_TRUE(TestSupport::ReadFileBytes(dir / "transcript.txt", transcript)) << c.script;
    ASSERT_GE(transcript.size(), std::string(c.ending).size()) << transcript;
    EXPECT_EQ(transcript.substr(transcript.size() - std::string(c.ending).size()), c.ending)
        << transcript;
  }
}

}  // namespace
