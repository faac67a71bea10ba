// The modal dialog manager: builds a dialog from its template, runs the dialog procedure and asks
// the front end what the user does.
#include <memory>
#include <string>

#include "Platform/DialogTemplate.h"
#include "Platform/Posix/Cp932.h"
#include "Platform/Posix/UiFrontEnd.h"
#include "Platform/Posix/UiWindow.h"

namespace Platform::Posix {

namespace {

namespace Tpl = Marrowstone::DialogTemplate;
using Marrowstone::UiScript::Act;

// A template text (UTF-16) as code page 932; characters code page 932 lacks become '?', as the
// ...A functions give them.
std::string ToCp932(const std::u16string& text) {
  // Each UTF-16 unit, or surrogate pair, is first encoded as UTF-8 and then converted on its own
  // by Utf8ToCp932. A character that fails therefore costs one '?' rather than the whole text.
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate followed by a low one forms a single code point. For example, D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is skipped.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    std::string utf8;
    // UTF-8 length follows the code point's range. For example, 0xE9 is below 0x800, so it becomes
    // 0xC0|3 = C3 and then 0x80|0x29 = A9.
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | c >> 6);
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | c >> 12);
      utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | c >> 18);
      utf8 += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    std::string bytes;
    if (Utf8ToCp932(utf8, bytes)) result += bytes;
    else result += '?';
  }
  return result;
}

// The predefined control classes the layer has; empty for another one.
std::string ClassOf(const Tpl::NameOrId& windowClass) {
  // Class atoms 0x80, 0x81 and 0x82 and names are both accepted. Names are compared ASCII
  // case-insensitively and the canonical spelling is returned, so "BUTTON" gives "Button". The
  // comparison with "Static" in DialogBoxParamA depends on that spelling.
  if (windowClass.isId) {
    switch (windowClass.id) {
      case 0x80: return "Button";
      case 0x81: return "Edit";
      case 0x82: return "Static";
      default: return std::string();
    }
  }
  std::string name = ToCp932(windowClass.name);
  for (const char* known : {"Button", "Edit", "Static"}) {
    std::string k = known;
    if (name.size() == k.size()) {
      bool same = true;
      for (size_t i = 0; i < k.size(); ++i) {
        char a = name[i], b = k[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        same = same && a == b;
      }
      if (same) return k;
    }
  }
  return std::string();
}

// Destroys a dialog: WM_DESTROY to its procedure, then every handle goes stale; the owner is
// enabled again.
void Destroy(const std::shared_ptr<Window>& dialog, bool ownerWasEnabled) {
  // WM_DESTROY is sent before any control is removed, so the procedure can still reach its
  // controls by handle.
  CallDialogProc(dialog, WM_DESTROY, 0, 0);
  for (HWND control : dialog->controls) {
    if (std::shared_ptr<Window> c = FindWindowOf(control)) {
      // A template bitmap belongs to its control; one given by STM_SETIMAGE to the caller.
      if (c->templateImage >= 0 && c->image && !c->imageReplaced) DeleteObject(c->image);
    }
    RemoveWindow(control);
  }
  RemoveWindow(dialog->handle);
  // The owner is enabled again only if DialogBoxParamA found it enabled and disabled it.
  if (dialog->parent && ownerWasEnabled) EnableWindow(dialog->parent, TRUE);
}

}  // namespace

}  // namespace Platform::Posix

using namespace Platform::Posix;

// The parent, resource, procedure, template and every control class are checked before any window
// is created. The controls are then built and WM_INITDIALOG is sent. The front end is asked for
// actions until EndDialog marks the dialog ended.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent,
                               DLGPROC dialogProc, LPARAM initParam) {
  if (parent != nullptr && !FindWindowOf(parent)) return 0;  // as Windows: 0, not -1
  HMODULE module = reinterpret_cast<HMODULE>(instance);
  HRSRC resource = FindResourceA(module, templateName, RT_DIALOG);
  if (!resource) return -1;
  if (dialogProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  const void* data = LockResource(LoadResource(module, resource));
  Tpl::Template tpl;
  if (!Tpl::Parse(data, SizeofResource(module, resource), tpl)) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  // Rejecting an unknown class here means a bad template fails before any window exists, so there
  // is nothing to undo.
  for (const Tpl::Item& item : tpl.items) {
    if (ClassOf(item.windowClass).empty()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return -1;
    }
  }
  // This is the integer resource id, or -1 for a template named by a string. It is what the front
  // end sees in RefuseDialog and through the dialog's templateId.
  int templateId = IS_INTRESOURCE(templateName)
                       ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(templateName))
                       : -1;
  UiFrontEnd& frontEnd = CurrentUiFrontEnd();
  if (frontEnd.RefuseDialog(templateId)) {
    SetLastError(ERROR_CANCELLED);
    return -1;
  }

  auto dialog = std::make_shared<Window>();
  dialog->isDialog = true;
  dialog->className = "#32770";
  dialog->style = tpl.style;
  dialog->text = ToCp932(tpl.caption);
  dialog->enabled = (tpl.style & WS_DISABLED) == 0;
  dialog->parent = parent;
  dialog->proc = dialogProc;
  dialog->templateId = templateId;
  HWND handle = AddWindow(dialog);
  if (!handle) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  HWND firstTabStop = nullptr;
  for (const Tpl::Item& item : tpl.items) {
    auto control = std::make_shared<Window>();
    control->className = ClassOf(item.windowClass);
    // A non-extended template's control id counts only in its low 16 bits.
    control->id = tpl.extended ? static_cast<int>(item.id) : static_cast<int>(item.id & 0xFFFF);
    control->style = item.style;
    control->enabled = (item.style & WS_DISABLED) == 0;
    control->parent = handle;
    if (control->className == "Static" && (item.style & SS_TYPEMASK) == SS_BITMAP) {
      // The text names the bitmap resource; it is loaded from the dialog's module.
      LPCSTR name = nullptr;
      std::string text;
      if (item.text.isId) {
        name = MAKEINTRESOURCEA(item.text.id);
        control->templateImage = item.text.id;
      } else {
        text = ToCp932(item.text.name);
        name = text.c_str();
      }
      // A load is attempted only when the text names something. The last error is saved and
      // restored so that a failed load does not change what the caller later reads.
      if (!text.empty() || item.text.isId) {
        DWORD saved = GetLastError();
        control->image = static_cast<HBITMAP>(LoadImageA(instance, name, IMAGE_BITMAP, 0, 0, 0));
        SetLastError(saved);
      }
    } else if (!item.text.isId) {
      control->text = ToCp932(item.text.name);
    }
    HWND controlHandle = AddWindow(control);
    if (!controlHandle) {
      // The owner has not been disabled yet, so false keeps Destroy from enabling it.
      Destroy(dialog, false);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return -1;
    }
    dialog->controls.push_back(controlHandle);
    // The first enabled control with WS_TABSTOP is passed as WM_INITDIALOG's wParam, or null when
    // there is none.
    if (!firstTabStop && (item.style & WS_TABSTOP) && control->enabled) firstTabStop = controlHandle;
  }

  // The owner cannot be used while the dialog runs.
  bool ownerWasEnabled = parent && IsWindowEnabled(parent);
  if (ownerWasEnabled) EnableWindow(parent, FALSE);
  // This is sent only after every control has been added, so the procedure can use GetDlgItem on
  // any of them.
  CallDialogProc(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), initParam);
  // Each pass shows the current state to the front end and handles one action. The loop ends only
  // when EndDialog, called by the procedure, sets ended.
  while (!dialog->ended) {
    Marrowstone::UiScript::Action action = frontEnd.ShowDialog(ViewOf(*dialog));
    if (action.act == Act::Press) {
      // A press on an id with no control, or on a disabled control, sends nothing, and the dialog
      // is shown again.
      HWND control = GetDlgItem(handle, action.id);
      std::shared_ptr<Window> c = FindWindowOf(control);
      if (c && c->enabled) {
        CallDialogProc(dialog, WM_COMMAND, MAKEWPARAM(action.id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(control));
      }
    } else if (action.act == Act::Close) {
      // Escape and the close box: WM_CLOSE, which the dialog manager turns into IDCANCEL.
      if (!CallDialogProc(dialog, WM_CLOSE, 0, 0) && !dialog->ended) {
        // IDCANCEL follows only when the procedure returned zero for WM_CLOSE and did not end the
        // dialog itself.
        HWND cancel = GetDlgItem(handle, IDCANCEL);
        CallDialogProc(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(cancel));
      }
    } else {
      // Any other action abandons the dialog without a result, and the caller gets -1 with
      // ERROR_CANCELLED.
      Destroy(dialog, ownerWasEnabled);
      SetLastError(ERROR_CANCELLED);
      return -1;
    }
  }
  // This is read before Destroy runs the procedure's WM_DESTROY.
  INT_PTR result = dialog->result;
  Destroy(dialog, ownerWasEnabled);
  return result;
}

// This only marks the dialog. DialogBoxParamA's loop notices the mark after the current message
// returns, then destroys the dialog and returns the stored result. A handle that is not a dialog
// sets ERROR_INVALID_WINDOW_HANDLE.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  std::shared_ptr<Window> d = FindWindowOf(dialog);
  if (!d) return FALSE;
  if (!d->isDialog) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  d->ended = true;
  d->result = result;
  return TRUE;
}
