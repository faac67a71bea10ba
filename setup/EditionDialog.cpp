// The edition selection: which edition receives the add-on.
#include "setup/EditionState.h"
#include "setup/Records/CSetupHelper2.h"
#include "setup/SetupDialogs.h"
#include "setup/SetupState.h"

namespace Marrowstone::Setup {

namespace {

// Shows one edition's status text and enables its button only when the state is Available. Only
// then are the plain product name and the recorded folder stored in `slot`, so the slot of an
// unavailable edition keeps whatever it held before.
void ShowEdition(HWND dialog, Base::Auxiliary::CSetupHelper2& records, const EditionNames& names,
                 int statusId, int buttonId, EditionSlot& slot) {
  const EditionStatus status = DecideEditionState(records, names);
  const bool available = status.state == EditionState::Available;
  SetWindowTextA(GetDlgItem(dialog, statusId), status.text.c_str());
  EnableWindow(GetDlgItem(dialog, buttonId), available ? TRUE : FALSE);
  if (available) {
    slot.m_ProductName.Assign(names.plainName);
    slot.m_Directory.Assign(status.directory);
  }
}

void InitEditions(HWND dialog) {
  SetupState& state = TheSetupState();
  // The record file is open (exclusively) only while the states are decided.
  Base::Auxiliary::CSetupHelper2 records;
  ShowEdition(dialog, records, HighEditionNames(), EditionMenu::kHighStatus,
              EditionMenu::kHighButton, state.m_HighEdition);
  ShowEdition(dialog, records, LowEditionNames(), EditionMenu::kLowStatus,
              EditionMenu::kLowButton, state.m_LowEdition);
}

// Copies the chosen slot's name and folder into the shared state before ending the dialog, so
// whoever reads `result` after the dialog closes finds the target already set.
void Choose(HWND dialog, const EditionSlot& slot, INT_PTR result) {
  SetupState& state = TheSetupState();
  state.m_TargetName = slot.m_ProductName;
  state.m_TargetDirectory = slot.m_Directory;
  EndDialog(dialog, result);
}

}  // namespace

INT_PTR CALLBACK EditionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitEditions(dialog);
    // Returning FALSE from WM_INITDIALOG means the system does not set the default keyboard focus.
    return FALSE;
  }
  // Every other message is left to the default dialog handling.
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case EditionMenu::kHighButton:
      Choose(dialog, TheSetupState().m_HighEdition, EditionMenu::kResultHigh);
      return TRUE;
    case EditionMenu::kLowButton:
      Choose(dialog, TheSetupState().m_LowEdition, EditionMenu::kResultLow);
      return TRUE;
    case EditionMenu::kBack:
      EndDialog(dialog, EditionMenu::kResultBack);
      return TRUE;
    // Closing the dialog ends it with kResultEnd, a different result from the back button's
    // kResultBack.
    case IDCANCEL:
      EndDialog(dialog, EditionMenu::kResultEnd);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace Marrowstone::Setup
