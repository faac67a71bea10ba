// The dialog procedures of the setup's three menu dialogs, with their template, control and
// result ids. The flow runs each with DialogBoxParamA(instance, MAKEINTRESOURCEA(template),
// no parent, procedure, 0) and branches on the result.
#pragma once

#include "Platform/Win32.h"

namespace Marrowstone::Setup {

// ---- Main menu (template 101) ----
namespace MainMenu {
inline constexpr int kTemplate = 101;
inline constexpr int kBitmap = 1013;     // static showing the dialog bitmap
inline constexpr int kInstall = 1003;    // 追加インストール: closes with kResultInstall
inline constexpr int kReadme = 1005;     // opens readme.txt with the verb "edit"
inline constexpr int kDirectX = 1006;    // starts DirectX9\dxsetup.exe
inline constexpr int kWeb = 1007;        // Webアンケート: closes with kResultWeb
inline constexpr int kSpeech = 1016;     // starts SpeechSDK51\setup.exe
inline constexpr int kLangPack = 1008;   // starts LangPack\setup.exe
inline constexpr INT_PTR kResultEnd = 0;      // 終了 (IDCANCEL), Escape, close box
inline constexpr INT_PTR kResultInstall = 2;
inline constexpr INT_PTR kResultWeb = 6;
}  // namespace MainMenu

// The bitmap file named by the setting "DialogBitmap" is shown in 1013 while the menu is open
// (the template's bitmap 103 stays when it cannot be loaded). The side installers are started
// without waiting, with the verb "runas" and the elevation shield on their buttons from Windows
// Vista on (version code 11).
INT_PTR CALLBACK MainMenuDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The bitmap the main menu loaded, held while it is open; null otherwise.
HANDLE MainMenuBitmap();

// ---- Edition selection (template 104) ----
namespace EditionMenu {
inline constexpr int kTemplate = 104;
inline constexpr int kHighButton = 1001;
inline constexpr int kLowButton = 1003;
inline constexpr int kBack = 1005;
inline constexpr int kHighStatus = 1025;
inline constexpr int kLowStatus = 1026;
inline constexpr INT_PTR kResultEnd = 0;   // Escape, close box (IDCANCEL)
inline constexpr INT_PTR kResultHigh = 1;
inline constexpr INT_PTR kResultLow = 2;
inline constexpr INT_PTR kResultBack = 4;
}  // namespace EditionMenu

// Shows for each edition whether it can receive the add-on (its button enabled only then, and
// only then its slot of SetupState written); a choice makes that slot the target.
INT_PTR CALLBACK EditionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Install location (template 106) ----
namespace LocationMenu {
inline constexpr int kTemplate = 106;
inline constexpr int kStart = 3;          // インストール開始: the checks, then kResultStart
inline constexpr int kBack = 1012;
inline constexpr int kBitmap = 1013;
inline constexpr int kRequired = 1014;    // "%d MB"
inline constexpr int kFree = 1015;        // "%d MB"
inline constexpr int kFolder = 1020;
inline constexpr INT_PTR kResultEnd = 0;  // IDOK, IDCANCEL, Escape, close box
inline constexpr INT_PTR kResultStart = 1;
inline constexpr INT_PTR kResultBack = 2;
}  // namespace LocationMenu

// Shows the target folder, the free space of its drive and the size of the add-on (stored in
// SetupState::m_RequiredBytes); the start button checks the folder's drive and space first.
INT_PTR CALLBACK InstallLocationDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam);
// The bitmap the install-location dialog loaded, held while it is open; null otherwise.
HANDLE InstallLocationBitmap();

}  // namespace Marrowstone::Setup
