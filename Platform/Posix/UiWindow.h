// Windows of the layer's dialog manager: a dialog and its controls, kept in a handle table of
// their own. Internal to the layer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/Posix/Win32Ui.h"
#include "Platform/UiScript/UiScript.h"

namespace Platform::Posix {

struct Window {
  HWND handle = nullptr;
  DWORD thread = 0;
  bool isDialog = false;
  HWND parent = nullptr;  // a control's dialog; a dialog's owner (null for none)
  int id = 0;
  std::string className;  // "#32770" for dialogs, else "Button", "Static", "Edit"
  DWORD style = 0;
  std::string text;  // code page 932
  bool enabled = true;
  // Buttons.
  bool shield = false;
  // Bitmap statics: the bitmap shown, and whether it is still the one of the template.
  HBITMAP image = nullptr;
  bool imageReplaced = false;
  int templateImage = -1;  // the template's bitmap resource id, -1 for a name or none
  // Dialogs.
  DLGPROC proc = nullptr;
  int templateId = -1;
  std::vector<HWND> controls;  // in template order
  bool ended = false;
  INT_PTR result = 0;
};

// Adds a window made by the calling thread and returns its new handle.
HWND AddWindow(std::shared_ptr<Window> window);
// The live window of a handle made by the calling thread, or null with
// ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<Window> FindWindowOf(HWND handle);
// Removes a window's handle: from now on it is stale.
void RemoveWindow(HWND handle);

// Sends a message to a dialog's procedure (0 when it has none).
INT_PTR CallDialogProc(const std::shared_ptr<Window>& dialog, UINT message, WPARAM wParam,
                       LPARAM lParam);

// What the front ends show of a dialog.
Marrowstone::UiScript::Dialog ViewOf(const Window& dialog);

// Bitmaps (Bitmap.cpp): width and height of a live bitmap; false for another handle.
bool BitmapSize(HBITMAP bitmap, LONG& width, LONG& height);

}  // namespace Platform::Posix
