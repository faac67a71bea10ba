// The window table and the controls' behaviour: texts, enabled state, images, shields, messages.
#include <cstring>
#include <mutex>

#include "Platform/Bytes.h"
#include "Platform/Posix/UiWindow.h"

namespace Platform::Posix {

namespace {

// A handle is (uniquifier << 16) | 0x8000 | slot: the uniquifier grows each time a slot is
// reused, so a stale handle never names the slot's next window, and no kernel handle (small
// multiples of 4) or made-up small value is taken for a window.
constexpr uintptr_t kWindowMark = 0x8000;
// The slot index fills the low 15 bits and bit 15 is the mark, so there are at most 0x7FFF slots;
// with slot 3 and uniquifier 1 the handle is 0x18003.
constexpr size_t kMaxSlots = 0x7FFF;

// A free slot has a null window but keeps its uniquifier, which AddWindow bumps each time the slot
// is filled again.
struct Slot {
  std::shared_ptr<Window> window;
  uint16_t uniq = 0;
};
// The lock guards both vectors; `free` holds indices of removed slots, which are reused last-in
// first-out before the table grows.
struct Table {
  std::mutex lock;
  std::vector<Slot> slots;
  std::vector<size_t> free;
};
// The table is allocated once and never deleted, so it outlives static destruction at exit.
Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

// Decodes a handle without checking the slot range or whether the window lives; callers do that
// under the lock. A uniquifier of 0 is never issued, so a value such as 0x8005 is refused here.
bool SlotOf(HWND handle, size_t& slot, uint16_t& uniq) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if ((value & kWindowMark) == 0 || value >> 32 != 0) return false;
  slot = value & 0x7FFF;
  uniq = static_cast<uint16_t>(value >> 16);
  return uniq != 0;
}

}  // namespace

// Returns null, with no last error set, when all 0x7FFF slots hold live windows. The first window
// gets slot 0 and uniquifier 1, handle 0x18000; if it is removed and the slot reused, the new
// handle is 0x28000 and 0x18000 fails the uniquifier check.
HWND AddWindow(std::shared_ptr<Window> window) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  size_t slot;
  if (!t.free.empty()) {
    slot = t.free.back();
    t.free.pop_back();
  } else {
    if (t.slots.size() >= kMaxSlots) return nullptr;
    slot = t.slots.size();
    t.slots.emplace_back();
  }
  Slot& s = t.slots[slot];
  // Wraps 0xFFFF to 1 and skips 0, which SlotOf refuses.
  s.uniq = static_cast<uint16_t>(s.uniq == 0xFFFF ? 1 : s.uniq + 1);
  window->thread = GetCurrentThreadId();
  window->handle = reinterpret_cast<HWND>(uintptr_t{s.uniq} << 16 | kWindowMark | slot);
  s.window = std::move(window);
  return s.window->handle;
}

// Returns a shared copy, so the window stays alive for the caller even if it is removed meanwhile.
// A window of another thread counts as bad; success leaves the last error untouched.
std::shared_ptr<Window> FindWindowOf(HWND handle) {
  size_t slot;
  uint16_t uniq;
  if (SlotOf(handle, slot, uniq)) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    if (slot < t.slots.size() && t.slots[slot].window && t.slots[slot].uniq == uniq &&
        t.slots[slot].window->thread == GetCurrentThreadId()) {
      return t.slots[slot].window;
    }
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

// Ignores stale or undecodable handles and does not check the owning thread. The uniquifier stays
// as it is until the slot is reused.
void RemoveWindow(HWND handle) {
  size_t slot;
  uint16_t uniq;
  if (!SlotOf(handle, slot, uniq)) return;
  Table& t = TheTable();
  // Declared before the guard, so it is destroyed after the lock is released and the window's last
  // reference is dropped outside the lock.
  std::shared_ptr<Window> gone;  // released after the lock
  std::lock_guard<std::mutex> guard(t.lock);
  if (slot < t.slots.size() && t.slots[slot].window && t.slots[slot].uniq == uniq) {
    gone = std::move(t.slots[slot].window);
    t.free.push_back(slot);
  }
}

// A window without a procedure answers 0.
INT_PTR CallDialogProc(const std::shared_ptr<Window>& dialog, UINT message, WPARAM wParam,
                       LPARAM lParam) {
  if (!dialog->proc) return 0;
  return dialog->proc(dialog->handle, message, wParam, lParam);
}

// Controls whose handles no longer resolve are skipped. A bitmap control reads "none" with no
// image or when BitmapSize fails, "resource:N" while the template bitmap was never replaced, else
// its size, e.g. "bitmap:32x16".
Marrowstone::UiScript::Dialog ViewOf(const Window& dialog) {
  Marrowstone::UiScript::Dialog view;
  view.templateId = dialog.templateId;
  view.caption = dialog.text;
  for (HWND h : dialog.controls) {
    std::shared_ptr<Window> c = FindWindowOf(h);
    if (!c) continue;
    Marrowstone::UiScript::Control control;
    control.kind = Marrowstone::UiScript::ControlKind(c->className, c->style);
    control.id = c->id;
    control.text = c->text;
    control.enabled = c->enabled;
    control.shield = c->shield;
    if (control.kind == "bitmap") {
      LONG w = 0, h2 = 0;
      if (!c->image || !BitmapSize(c->image, w, h2)) {
        control.image = "none";
      } else if (!c->imageReplaced && c->templateImage >= 0) {
        control.image = "resource:" + std::to_string(c->templateImage);
      } else {
        control.image = "bitmap:" + std::to_string(w) + "x" + std::to_string(h2);
      }
    }
    view.controls.push_back(std::move(control));
  }
  return view;
}

namespace {

// With maxCount 4 and text "ab" followed by a double-byte character, the limit is 3: a and b fit,
// the character would end at 4, so the buffer gets "ab" and 2 is returned.
int CopyText(const std::string& text, LPSTR buffer, int maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  // Whole characters only: a double-byte character that does not fit is left out.
  size_t limit = static_cast<size_t>(maxCount) - 1, n = 0;
  while (n < text.size()) {
    size_t len = Marrowstone::Bytes::CharLength(text, n);
    if (n + len > limit) break;
    n += len;
  }
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// Only plain and default push buttons take the shield.
bool IsPushButton(const Window& w) {
  if (w.className != "Button") return false;
  DWORD type = w.style & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Check boxes and radio buttons count as buttons for BM_CLICK; group boxes do not.
bool IsButton(const Window& w) {
  return w.className == "Button" && (w.style & BS_TYPEMASK) != BS_GROUPBOX;
}

}  // namespace

}  // namespace Platform::Posix

using Platform::Posix::FindWindowOf;
using Platform::Posix::Window;

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  std::shared_ptr<Window> d = FindWindowOf(dialog);
  if (!d) return nullptr;
  for (HWND h : d->controls) {
    std::shared_ptr<Window> c = FindWindowOf(h);
    if (c && c->id == id) return h;
  }
  // Overwrites any error FindWindowOf set for a control that is gone.
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND window) {
  std::shared_ptr<Window> w = FindWindowOf(window);
  if (!w) return 0;
  return w->isDialog ? 0 : w->id;
}

// FindWindowOf sets the last error on failure; it is restored because IsWindow promises to set
// none.
BOOL WINAPI IsWindow(HWND window) {
  DWORD saved = GetLastError();
  bool live = FindWindowOf(window) != nullptr;
  SetLastError(saved);
  return live ? TRUE : FALSE;
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
  std::shared_ptr<Window> w = FindWindowOf(window);
  if (!w) return FALSE;
  w->text = text ? text : "";
  return TRUE;
}

int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int maxCount) {
  std::shared_ptr<Window> w = FindWindowOf(window);
  if (!w) {
    // Even for a bad window the caller's buffer is left holding an empty text when it has room.
    if (buffer && maxCount > 0) buffer[0] = '\0';
    return 0;
  }
  return Platform::Posix::CopyText(w->text, buffer, maxCount);
}

int WINAPI GetWindowTextLengthA(HWND window) {
  std::shared_ptr<Window> w = FindWindowOf(window);
  // The length counts bytes, so a double-byte character counts 2.
  return w ? static_cast<int>(w->text.size()) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SetWindowTextA(control, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int maxCount) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) {
    if (buffer && maxCount > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(control, buffer, maxCount));
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
  std::shared_ptr<Window> w = FindWindowOf(window);
  if (!w) return FALSE;
  // Reports the state before the change; no message is sent to the window.
  bool wasDisabled = !w->enabled;
  w->enabled = enable != FALSE;
  return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND window) {
  std::shared_ptr<Window> w = FindWindowOf(window);
  return w && w->enabled ? TRUE : FALSE;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Window> w = FindWindowOf(window);
  if (!w) return 0;
  // The procedure's answer is discarded; a dialog always answers 0.
  if (w->isDialog) {
    Platform::Posix::CallDialogProc(w, message, wParam, lParam);
    return 0;
  }
  switch (message) {
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      return TRUE;
    case WM_GETTEXT:
      return Platform::Posix::CopyText(w->text, reinterpret_cast<LPSTR>(lParam),
                                       static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case STM_SETIMAGE: {
      if (w->className != "Static" || wParam != IMAGE_BITMAP) return 0;
      HBITMAP previous = w->image;
      w->image = reinterpret_cast<HBITMAP>(lParam);
      // Marked even when lParam is null or the template's own bitmap, so ViewOf no longer reports
      // the resource id afterwards.
      w->imageReplaced = true;
      return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETIMAGE:
      if (w->className != "Static" || wParam != IMAGE_BITMAP) return 0;
      return reinterpret_cast<LRESULT>(w->image);
    case BCM_SETSHIELD:
      if (!Platform::Posix::IsPushButton(*w)) return 0;
      w->shield = lParam != 0;
      return 1;
    case BM_CLICK: {
      // The parent is looked up through FindWindowOf, so a parent that is gone gets nothing;
      // otherwise its procedure runs before SendMessageA returns.
      if (!Platform::Posix::IsButton(*w) || !w->enabled) return 0;
      std::shared_ptr<Window> dialog = FindWindowOf(w->parent);
      if (dialog) {
        Platform::Posix::CallDialogProc(dialog, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED),
                                        reinterpret_cast<LPARAM>(w->handle));
      }
      return 0;
    }
    default:
      return 0;
  }
}
