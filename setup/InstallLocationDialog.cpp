// The install location: target folder, free and required space, and the checks before the
// installer may start.
#include "System/SystemQueries.h"
#include "Texts/DialogTexts.h"
#include "setup/DialogBitmap.h"
#include "setup/FlowDecisions.h"
#include "setup/Records/CSetupHelper2.h"
#include "setup/RequiredSize.h"
#include "setup/SetupDialogs.h"
#include "setup/SetupState.h"

namespace Marrowstone::Setup {

namespace {

DialogBitmap g_LocationBitmap;

void InitLocation(HWND dialog) {
  SetupState& state = TheSetupState();
  g_LocationBitmap.Show(dialog, LocationMenu::kBitmap, state.m_DialogBitmap.str());
  {
    // Only so that the record file and its folder exist afterwards.
    Base::Auxiliary::CSetupHelper2 records;
    records.HasRecord(state.m_TargetName.str());
  }
  SetWindowTextA(GetDlgItem(dialog, LocationMenu::kFolder), state.m_TargetDirectory.c_str());
  const std::uint64_t free = GetDiskFreeBytes(GetDriveRoot(state.m_TargetDirectory.str()));
  SetWindowTextA(GetDlgItem(dialog, LocationMenu::kFree), MegabytesText(free).c_str());
  state.m_RequiredBytes = RequiredBytesOf(state.m_DiskDirectory.str());
  SetWindowTextA(GetDlgItem(dialog, LocationMenu::kRequired),
                 MegabytesText(state.m_RequiredBytes).c_str());
  SetWindowTextA(dialog,
                 FormatText(DialogTexts::LOCATION_CAPTION_FORMAT, state.m_TargetName.c_str())
                     .c_str());
}

void Close(HWND dialog, INT_PTR result) {
  EndDialog(dialog, result);
  g_LocationBitmap.Delete();
}

// The message of the first check the target folder fails, or null when it may be installed to.
// Free space is measured again here: it may have changed since the dialog opened.
const char* FailedCheck() {
  const SetupState& state = TheSetupState();
  return CheckInstallLocation(state.m_TargetDirectory.str(), state.m_RequiredBytes).message;
}

}  // namespace

HANDLE InstallLocationBitmap() { return g_LocationBitmap.Handle(); }

INT_PTR CALLBACK InstallLocationDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitLocation(dialog);
      return FALSE;
    case WM_DESTROY:
      // Ended without one of its buttons (the dialog manager gave up): nothing stays loaded.
      g_LocationBitmap.Delete();
      return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case LocationMenu::kBack:
          Close(dialog, LocationMenu::kResultBack);
          return TRUE;
        case IDOK:
        case IDCANCEL:
          Close(dialog, LocationMenu::kResultEnd);
          return TRUE;
        case LocationMenu::kStart:
          if (const char* problem = FailedCheck()) {
            MessageBoxA(dialog, problem, DialogTexts::ERROR_CAPTION, MB_ICONERROR);
            return FALSE;
          }
          Close(dialog, LocationMenu::kResultStart);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace Marrowstone::Setup
