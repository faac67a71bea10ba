// Message boxes off Windows: shown by the front end, answered with the button chosen.
#include "Platform/Posix/UiFrontEnd.h"
#include "Platform/Posix/UiWindow.h"

using namespace Platform::Posix;

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const UINT icon = type & MB_ICONMASK;
  if (Marrowstone::UiScript::BoxButtons(type).empty() || icon > MB_ICONASTERISK ||
      (type & MB_DEFMASK) > MB_DEFBUTTON3) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (owner != nullptr && !FindWindowOf(owner)) return 0;
  UiFrontEnd& frontEnd = CurrentUiFrontEnd();
  if (frontEnd.RefuseBox()) {
    SetLastError(ERROR_CANCELLED);
    return 0;
  }
  Marrowstone::UiScript::Box box;
  box.text = text ? text : "";
  // Windows' own caption for a box without one ("エラー").
  box.caption = caption ? caption : "\x83\x47\x83\x89\x81\x5B";
  box.style = type;
  box.owned = owner != nullptr;
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  Marrowstone::UiScript::Action action = frontEnd.ShowBox(box);
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (action.act != Marrowstone::UiScript::Act::Answer) {
    SetLastError(ERROR_CANCELLED);
    return 0;
  }
  return action.id;
}
