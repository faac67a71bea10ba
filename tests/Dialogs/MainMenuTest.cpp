// The main menu (template 101) through the dialog driver.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/AppFrame/CAppInitializer.h"
#include "Dialogs/DialogTestSupport.h"
#include "Platform/UiScript/UiScript.h"
#include "Texts/Expected.h"
#include "setup/SetupDialogs.h"

namespace {

using namespace Marrowstone::Setup;
using Marrowstone::Base::AppFrame::CAppInitializer;
using TestSupport::TempDir;

// The settings of the whole test program: one application initializer, made in a folder whose
// "cfg\init.ini" names the bitmap "DialogBitmap.bmp", a path relative to the current folder, so
// each test decides what that file is by the folder it makes current.
class Settings : public testing::Environment {
 public:
  void SetUp() override {
    m_Folder = std::make_unique<TempDir>();
    ASSERT_TRUE(CreateDirectoryA((*m_Folder / "cfg").c_str(), nullptr));
    ASSERT_TRUE(TestSupport::WriteFileBytes(*m_Folder / "cfg\\init.ini",
                                            "AppName Test\r\nDialogBitmap DialogBitmap.bmp\r\n"));
    TestSupport::ScopedCurrentFolder current(m_Folder->Path());
    CAppInitializer::SetModulePathForTesting(*m_Folder / "setup.exe");
    static char commandLine[] = "";
    m_Initializer = std::make_unique<CAppInitializer>(GetModuleHandleA(nullptr), nullptr,
                                                      commandLine, SW_SHOWNORMAL);
    CAppInitializer::SetModulePathForTesting("");
  }
  void TearDown() override {
    m_Initializer.reset();
    m_Folder.reset();
  }

 private:
  std::unique_ptr<TempDir> m_Folder;
  std::unique_ptr<CAppInitializer> m_Initializer;
};
const bool g_SettingsRegistered = (testing::AddGlobalTestEnvironment(new Settings), true);

// A setup folder made current, with the bitmap file in the state a test asks for.
class MenuDialog : public testing::Test {
 protected:
  MenuDialog() : m_Current(m_Setup.Path()) {}

  TestSupport::DialogRun Show(const std::string& script, INT_PTR* result) {
    return DialogTest::ShowDialog(MainMenu::kTemplate, &MainMenuDialogProc, script, result);
  }
  // The version code the shield's test sees.
  static int VersionCode() { return s_Version; }

  DialogTest::ScopedSetupState m_State;
  TempDir m_Setup;
  TestSupport::ScopedCurrentFolder m_Current;
  static int s_Version;
};
int MenuDialog::s_Version = 9;

// The menu's procedure, watched: the bitmap it holds once the dialog is up.
HANDLE s_Shown = nullptr;
INT_PTR CALLBACK WatchedMenu(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const INT_PTR answer = MainMenuDialogProc(dialog, message, wParam, lParam);
  if (message == WM_INITDIALOG) s_Shown = MainMenuBitmap();
  return answer;
}

// Ways out of the menu, each with its result; the menu's bitmap is gone afterwards, deleted once.
TEST_F(MenuDialog, ClosingCommandsGiveTheirResultsAndDeleteTheBitmapOnce) {
  ASSERT_TRUE(TestSupport::WriteFileBytes(m_Setup / "DialogBitmap.bmp", DialogTest::BitmapFileBytes()));
  struct Case {
    const char* script;
    INT_PTR result;
  } cases[] = {
      {"dialog 101 press 2\n", 0},     // 終了
      {"dialog 101 close\n", 0},       // the close box and Escape send IDCANCEL
      {"dialog 101 press 1003\n", 2},  // 追加インストール
      {"dialog 101 press 1007\n", 6},  // Webアンケート
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    DialogTest::DeletionCounter deletions;
    s_Shown = nullptr;
    INT_PTR result = -1;
    const TestSupport::DialogRun run =
        DialogTest::ShowDialog(MainMenu::kTemplate, &WatchedMenu, c.script, &result);
    const HANDLE shown = s_Shown;
    EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(DialogTest::FirstLine(run.transcript),
              "dialog 101 " + Marrowstone::UiScript::Quote(Expected::MENU_CAPTION));
    EXPECT_EQ(DialogTest::ControlLine(run.transcript, "bitmap", 1013), "  bitmap 1013 image=bitmap:3x2");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(MainMenuBitmap(), nullptr);
    EXPECT_EQ(DialogTest::DeletionCounter::CountOf(shown), 1);
    // Besides it, only the template's bitmap that the picture control handed back.
    EXPECT_EQ(DialogTest::DeletionCounter::Total(), 2);
    EXPECT_EQ(GetObjectA(shown, 0, nullptr), 0) << "the loaded bitmap is gone";
  }
}

// A bitmap file that cannot be loaded leaves bitmap 103, and nothing is deleted.
TEST_F(MenuDialog, UnloadableBitmapLeavesBitmap103) {
  const std::string file = m_Setup / "DialogBitmap.bmp";
  struct Case {
    const char* what;
    bool folder;
    std::string bytes;
    bool wineLoadsIt;  // Wine's loader takes it (reading past the end), the layer's refuses it
  } cases[] = {
      {"missing", false, "", false},
      {"a folder", true, "", false},
      {"0 bytes", false, std::string(), false},
      {"not a bitmap", false, "plain text, no bitmap at all", false},
      {"cut inside its header", false, DialogTest::BitmapFileBytes().substr(0, 40), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSupport::RemoveTree(file);
    if (c.folder) {
      ASSERT_TRUE(CreateDirectoryA(file.c_str(), nullptr));
    } else if (std::string(c.what) != "missing") {
      ASSERT_TRUE(TestSupport::WriteFileBytes(file, c.bytes));
    }
    DialogTest::DeletionCounter deletions;
    INT_PTR result = -1;
    const TestSupport::DialogRun run = Show("dialog 101 press 2\n", &result);
    EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
    EXPECT_EQ(result, 0);
    const bool kept103 = DialogTest::ControlLine(run.transcript, "bitmap", 1013) ==
                         "  bitmap 1013 image=resource:103";
    if (c.wineLoadsIt) {
      MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Wine, kept103) << run.transcript;
    } else {
      EXPECT_TRUE(kept103) << run.transcript;
      EXPECT_EQ(DialogTest::DeletionCounter::Total(), 0);
    }
    EXPECT_EQ(MainMenuBitmap(), nullptr);
  }
}

// The shield marks the three buttons whose programs start with "runas", from code 11 on.
TEST_F(MenuDialog, ShieldOnTheElevatedInstallersFromVersionCode11) {
  for (int code : {0, 9, 10, 11, 12}) {
    SCOPED_TRACE(code);
    s_Version = code;
    DialogSystemCalls().windowsVersionCode = [] { return VersionCode(); };
    INT_PTR result = -1;
    const TestSupport::DialogRun run = Show("dialog 101 press 2\n", &result);
    EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
    for (int id : {1003, 1005, 1006, 2, 1007, 1016, 1008}) {
      const std::string line = DialogTest::ControlLine(run.transcript, "button", id);
      ASSERT_FALSE(line.empty()) << id << "\n" << run.transcript;
      const bool elevated = id == 1006 || id == 1016 || id == 1008;
      EXPECT_EQ(line.find(" shield") != std::string::npos, elevated && code >= 11) << line;
    }
  }
}

}  // namespace
