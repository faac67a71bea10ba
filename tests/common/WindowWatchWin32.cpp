/*
 * Runs the dialog watch on real Win32 windows. Load parses the script, collects the main module's
 * dialog templates by numeric id and registers the tick message. OnCbt keeps m_Windows as a stack
 * of top-level dialogs and boxes, refusing creation when the session says so and posting a tick on
 * activation or destruction. OnCallWnd records shield and image messages on their way to controls.
 * OnGetMessage acts only on the newest tick and, once no posted message waits, calls Step, which
 * reads the top window, asks the session for an action, posts it and posts the next tick.
 */
#include "common/WindowWatch.h"

namespace TestSupport {

namespace {

namespace Tpl = Marrowstone::DialogTemplate;
using Marrowstone::UiScript::Act;
using Marrowstone::UiScript::Action;

bool IsDialogClass(LPCSTR className) {
  // The dialog class may come as its atom or as the name "#32770".
  if (IS_INTRESOURCE(className)) return reinterpret_cast<ULONG_PTR>(className) == 32770;
  return lstrcmpiA(className, "#32770") == 0;
}

BOOL CALLBACK CollectTemplate(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
  // Templates named by a string are skipped, as are ones that fail to load or parse; returning
  // TRUE keeps the enumeration going either way.
  if (!IS_INTRESOURCE(name)) return TRUE;
  HRSRC resource = FindResourceA(module, name, type);
  if (!resource) return TRUE;
  const void* data = LockResource(LoadResource(module, resource));
  Tpl::Template tpl;
  if (data && Tpl::Parse(data, SizeofResource(module, resource), tpl)) {
    auto& templates = *reinterpret_cast<std::map<int, Tpl::Template>*>(param);
    templates[static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))] = std::move(tpl);
  }
  return TRUE;
}

std::vector<HWND> Children(HWND window) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

std::string TextOf(HWND window) {
  int length = GetWindowTextLengthA(window);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int got = GetWindowTextA(window, &text[0], length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

Marrowstone::UiScript::Box BoxView(HWND box) {
  Marrowstone::UiScript::Box view;
  view.caption = TextOf(box);
  view.owned = GetWindow(box, GW_OWNER) != nullptr;
  std::vector<int> buttons;
  HICON icon = nullptr;
  for (HWND child : Children(box)) {
    char className[64] = "";
    GetClassNameA(child, className, sizeof className);
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if (lstrcmpiA(className, "Button") == 0) {
      if (style & WS_VISIBLE) buttons.push_back(GetDlgCtrlID(child));
    } else if (lstrcmpiA(className, "Static") == 0) {
      if ((style & SS_TYPEMASK) == SS_ICON) {
        if (style & WS_VISIBLE) icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
      } else if (view.text.empty()) {
        view.text = TextOf(child);
      }
    }
  }
  // The box's button set, matched without regard to order, gives the MB_ button style.
  static const int kSets[][4] = {{1}, {1, 2}, {3, 4, 5}, {6, 7, 2}, {6, 7}, {4, 2}};
  // The set's index is the MB_ style value, so Yes, No and Cancel (ids 6, 7 and 2) match set 3,
  // MB_YESNOCANCEL. The zero padding of shorter rows is dropped, and a set matches only with the
  // same count and every id present; with no match the style stays as it was.
  for (int set = 0; set < 6; ++set) {
    std::vector<int> want;
    for (int id : kSets[set]) {
      if (id) want.push_back(id);
    }
    bool same = want.size() == buttons.size();
    for (int id : want) {
      bool has = false;
      for (int b : buttons) has = has || b == id;
      same = same && has;
    }
    if (same) view.style = static_cast<UINT>(set);
  }
  if (icon) {
    static const struct {
      LPCSTR id;
      UINT style;
    } kIcons[] = {{IDI_HAND, MB_ICONERROR}, {IDI_QUESTION, MB_ICONQUESTION},
                  {IDI_EXCLAMATION, MB_ICONWARNING}, {IDI_ASTERISK, MB_ICONINFORMATION}};
    for (const auto& k : kIcons) {
      // LoadIconA with no module returns the system's shared icons, so comparing handles finds the
      // one the box shows.
      if (LoadIconA(nullptr, k.id) == icon) view.style |= k.style;
    }
  }
  return view;
}

}  // namespace

bool WindowWatch::Load(const std::string& script, std::string& error) {
  if (!m_Session.Load(script, error)) return false;
  EnumResourceNamesA(GetModuleHandleA(nullptr), RT_DIALOG, CollectTemplate,
                     reinterpret_cast<LONG_PTR>(&m_Templates));
  m_Tick = RegisterWindowMessageA("Marrowstone.DialogDriver.Tick");
  return true;
}

void WindowWatch::Changed() {
  if (m_OnChange) m_OnChange();
}

// The template a live dialog was made from: the one whose controls have the dialog's ids and
// classes in the dialog's order. -1 when none matches.
int WindowWatch::TemplateOf(HWND dialog) {
  std::vector<HWND> children = Children(dialog);
  for (const auto& [id, tpl] : m_Templates) {
    // A template fits only when it has as many items as the dialog has children, and each child,
    // by position, has the item's id as a WORD. For an item whose class is an atom, that atom must
    // be 0x80 to 0x82 and name the child's class through kClasses; an item whose class is a name
    // checks only the id. The first match in id order wins.
    if (tpl.items.size() != children.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < children.size(); ++i) {
      const Tpl::Item& item = tpl.items[i];
      WORD want = static_cast<WORD>(item.id);
      same = static_cast<WORD>(GetDlgCtrlID(children[i])) == want;
      if (same && item.windowClass.isId) {
        static const char* const kClasses[] = {"Button", "Edit", "Static"};
        char name[32] = "";
        GetClassNameA(children[i], name, sizeof name);
        same = item.windowClass.id >= 0x80 && item.windowClass.id <= 0x82 &&
               lstrcmpiA(name, kClasses[item.windowClass.id - 0x80]) == 0;
      }
    }
    if (same) return id;
  }
  return -1;
}

// The template whose caption a dialog about to be made has; -1 unless exactly one fits.
int WindowWatch::TemplateAtCreate(const CREATESTRUCTA& cs) {
  int found = -1;
  for (const auto& [id, tpl] : m_Templates) {
    std::string caption;
    // The UTF-16 caption is converted one unit at a time to the ANSI code page, so that it
    // compares with the ANSI name the dialog is created with.
    for (char16_t c : tpl.caption) {
      char bytes[8];
      wchar_t wc = static_cast<wchar_t>(c);
      int n = WideCharToMultiByte(CP_ACP, 0, &wc, 1, bytes, sizeof bytes, nullptr, nullptr);
      caption.append(bytes, n > 0 ? n : 0);
    }
    if (cs.lpszName && caption == cs.lpszName) {
      if (found >= 0) return -1;  // two templates fit: not known yet
      found = id;
    }
  }
  return found;
}

std::string WindowWatch::ImageOf(HWND control, const Tpl::Item* item) {
  HBITMAP bitmap =
      reinterpret_cast<HBITMAP>(SendMessageA(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
  if (!bitmap) return "none";
  // m_ImageSet[control] inserts false for an unseen control. A bitmap never replaced through
  // STM_SETIMAGE is still the template's, so it is named by the template's resource id; one set at
  // run time is described by its size, such as "bitmap:164x314".
  if (!m_ImageSet[control] && item && item->text.isId) {
    return "resource:" + std::to_string(item->text.id);
  }
  BITMAP info{};
  if (!GetObjectA(bitmap, sizeof info, &info)) return "none";
  return "bitmap:" + std::to_string(info.bmWidth) + "x" + std::to_string(info.bmHeight);
}

Marrowstone::UiScript::Dialog WindowWatch::DialogView(HWND dialog) {
  Marrowstone::UiScript::Dialog view;
  view.templateId = TemplateOf(dialog);
  view.caption = TextOf(dialog);
  auto tpl = m_Templates.find(view.templateId);
  std::vector<HWND> children = Children(dialog);
  for (size_t i = 0; i < children.size(); ++i) {
    HWND child = children[i];
    char className[64] = "";
    GetClassNameA(child, className, sizeof className);
    Marrowstone::UiScript::Control c;
    c.kind = Marrowstone::UiScript::ControlKind(className,
                                                static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)));
    int id = GetDlgCtrlID(child);
    c.id = id == 0xFFFF ? -1 : id;
    c.text = TextOf(child);
    c.enabled = IsWindowEnabled(child) != FALSE;
    c.shield = m_Shields[child];
    if (c.kind == "bitmap") {
      // Indexing the items by child position holds because TemplateOf matches only a template with
      // as many items as children, in the same order.
      c.image = ImageOf(child, tpl != m_Templates.end() ? &tpl->second.items[i] : nullptr);
    }
    view.controls.push_back(std::move(c));
  }
  return view;
}

void WindowWatch::PostTick() {
  // Each tick carries a new number, and OnGetMessage acts only on the newest, so ticks posted
  // earlier are passed over as they arrive.
  PostThreadMessageA(GetCurrentThreadId(), m_Tick, ++m_LastTick, 0);
}

void WindowWatch::DropTicks() {
  MSG leftover;
  while (PeekMessageA(&leftover, reinterpret_cast<HWND>(-1), m_Tick, m_Tick, PM_REMOVE)) {
  }
}

void WindowWatch::Step() {
  if (m_Windows.empty()) return;
  Shown top = m_Windows.back();
  // The top window is read only once activated and while it is alive and enabled; otherwise no
  // tick follows, and the next activation or destruction posts one.
  if (!top.ready || !IsWindow(top.window) || !IsWindowEnabled(top.window)) return;
  if (!m_AnyReady) {
    m_AnyReady = true;
    if (m_OnFirstReady) m_OnFirstReady();
  }
  if (m_OnWaiting) m_OnWaiting(top.window, top.box);
  Action action = top.box ? m_Session.OnBox(BoxView(top.window))
                          : m_Session.OnDialog(DialogView(top.window));
  Changed();
  switch (action.act) {
    case Act::Press:
    case Act::Answer:
      // A click is imitated with the WM_COMMAND its button would send, BN_CLICKED plus the
      // button's handle; posting it lets the hook return before the dialog handles it.
      PostMessageA(top.window, WM_COMMAND, MAKEWPARAM(action.id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(top.window, action.id)));
      break;
    case Act::Close:
      PostMessageA(top.window, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case Act::Stop:
      EndDialog(top.window, top.box ? 0 : -1);
      break;
  }
  // This tick is taken only after what the action posted, so the next Step sees its outcome.
  PostTick();
}

LRESULT WindowWatch::OnCbt(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTA& cs = *reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
    // Only top-level dialogs are tracked; one made with WS_CHILD lives inside another window and
    // never waits for the user on its own.
    if (IsDialogClass(cs.lpszClass) && (cs.style & WS_CHILD) == 0) {
      // The program's dialogs come from its own module; message boxes from the system's.
      bool box = cs.hInstance != GetModuleHandleA(nullptr);
      bool refuse = box ? m_Session.RefuseBox() : m_Session.RefuseDialog(TemplateAtCreate(cs));
      if (refuse) {
        Changed();
        return 1;
      }
      // Pushed as not ready: its controls do not exist yet, and it waits for the user only once
      // HCBT_ACTIVATE arrives.
      m_Windows.push_back({reinterpret_cast<HWND>(wParam), box, false});
    }
  } else if (code == HCBT_ACTIVATE) {
    for (Shown& w : m_Windows) {
      if (w.window == reinterpret_cast<HWND>(wParam) && !w.ready) {
        w.ready = true;
        PostTick();
      }
    }
  } else if (code == HCBT_DESTROYWND) {
    HWND gone = reinterpret_cast<HWND>(wParam);
    for (size_t i = 0; i < m_Windows.size(); ++i) {
      if (m_Windows[i].window == gone) {
        m_Windows.erase(m_Windows.begin() + static_cast<std::ptrdiff_t>(i));
        // When a window closes over another, a tick lets the one beneath be read again.
        if (!m_Windows.empty()) PostTick();
        break;
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT WindowWatch::OnCallWnd(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const CWPSTRUCT& m = *reinterpret_cast<CWPSTRUCT*>(lParam);
    // Sent messages are seen here before the control handles them; this is the only record of a
    // shield or a run-time image.
    if (m.message == BCM_SETSHIELD) m_Shields[m.hwnd] = m.lParam != 0;
    if (m.message == STM_SETIMAGE && m.wParam == IMAGE_BITMAP) m_ImageSet[m.hwnd] = true;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT WindowWatch::OnGetMessage(int code, WPARAM wParam, LPARAM lParam) {
  // Only on removal: a peek that leaves the message queued does not mean the loop has taken it.
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    const MSG& m = *reinterpret_cast<MSG*>(lParam);
    if (m.hwnd == nullptr && m.message == m_Tick && m.wParam == m_LastTick) {
      // Messages posted while the last action was handled (the dialog manager posts IDCANCEL
      // for the close box) come first: the window waits for the user only once they are done.
      MSG pending;
      if (PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE | PM_QS_POSTMESSAGE)) {
        PostTick();
      } else {
        Step();
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace TestSupport
