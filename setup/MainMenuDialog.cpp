// The main menu: additional install, readme, side installers, web questionnaire, end.
#include "Base/AppFrame/CAppInitializer.h"
#include "System/SystemQueries.h"
#include "Texts/DialogTexts.h"
#include "setup/DialogBitmap.h"
#include "setup/DialogSystem.h"
#include "setup/SetupDialogs.h"

namespace Marrowstone::Setup {

namespace {

DialogBitmap g_MenuBitmap;

std::string Setting(const char* key) {
  const Base::AppFrame::CInitializerScript* script =
      Base::AppFrame::CAppInitializer::GetInitializerScript();
  return script ? script->GetValue(key) : std::string();
}

void InitMenu(HWND dialog) {
  g_MenuBitmap.Show(dialog, MainMenu::kBitmap, Setting(DialogTexts::DIALOG_BITMAP_KEY));
  // The buttons whose programs are started with "runas" carry the elevation shield.
  if (DialogSystemCalls().windowsVersionCode() >= 11) {
    for (int id : {MainMenu::kDirectX, MainMenu::kSpeech, MainMenu::kLangPack}) {
      SendMessageA(GetDlgItem(dialog, id), BCM_SETSHIELD, 0, 1);
    }
  }
  SetWindowTextA(dialog, DialogTexts::MENU_CAPTION);
}

// A side installer beside the program, started by its full path: a relative name would be
// looked up by the shell, and the program's folder is not always the current one.
void RunSideInstaller(const char* relativePath) {
  ShellRunProgram(DialogSystemCalls().moduleDirectory() + "\\" + relativePath, false, "", "");
}

void Close(HWND dialog, INT_PTR result) {
  EndDialog(dialog, result);
  g_MenuBitmap.Delete();
}

}  // namespace

HANDLE MainMenuBitmap() { return g_MenuBitmap.Handle(); }

INT_PTR CALLBACK MainMenuDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitMenu(dialog);
      return FALSE;
    case WM_DESTROY:
      // Ended without one of its buttons (the dialog manager gave up): nothing stays loaded.
      g_MenuBitmap.Delete();
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDCANCEL:
          Close(dialog, MainMenu::kResultEnd);
          return TRUE;
        case MainMenu::kInstall:
          Close(dialog, MainMenu::kResultInstall);
          return TRUE;
        case MainMenu::kWeb:
          Close(dialog, MainMenu::kResultWeb);
          return TRUE;
        case MainMenu::kReadme:
          ShellOpenFile(nullptr, DialogTexts::README_FILE, DialogTexts::README_VERB);
          return TRUE;
        case MainMenu::kDirectX:
          RunSideInstaller(DialogTexts::DIRECTX_SETUP);
          return TRUE;
        case MainMenu::kSpeech:
          RunSideInstaller(DialogTexts::SPEECH_SETUP);
          return TRUE;
        case MainMenu::kLangPack:
          RunSideInstaller(DialogTexts::LANGPACK_SETUP);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace Marrowstone::Setup
