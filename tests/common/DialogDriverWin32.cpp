// The dialog driver on Windows: thread hooks watch the real dialog manager.
//
// A computer-based-training hook sees each dialog window being made (and refuses it when the
// script says "fail"), shown and destroyed; a call-window hook sees the shield and image messages
// sent to controls, which no control can be asked for afterwards; a get-message hook sees the
// driver's own "tick" thread messages. After each window comes up and after each action a tick
// is posted: when a modal loop takes it, everything before it has been handled, and the window on
// top waits for the user, so it is read and the script's next action is posted to it.
#include <map>
#include <memory>
#include <vector>

#include "Platform/DialogTemplate.h"
#include "Platform/UiScript/UiScript.h"
#include "Platform/Win32.h"
#include "common/DialogDriver.h"

namespace TestSupport {

namespace {

namespace Tpl = Marrowstone::DialogTemplate;
using Marrowstone::UiScript::Act;
using Marrowstone::UiScript::Action;

struct Shown {
  HWND window;
  bool box;
  bool ready;  // shown (activated); until then it does not wait for the user
};

struct State {
  Marrowstone::UiScript::Session session;
  HHOOK cbt = nullptr, callWnd = nullptr, getMessage = nullptr;
  UINT tick = 0;
  WPARAM lastTick = 0;
  std::vector<Shown> windows;  // the dialogs and boxes, innermost last
  std::map<HWND, bool> shields;
  std::map<HWND, bool> imageSet;
  std::map<int, Tpl::Template> templates;  // the module's dialog templates by id
};
thread_local State* t_State = nullptr;

bool IsDialogClass(LPCSTR className) {
  if (IS_INTRESOURCE(className)) return reinterpret_cast<ULONG_PTR>(className) == 32770;
  return lstrcmpiA(className, "#32770") == 0;
}

BOOL CALLBACK CollectTemplate(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
  if (!IS_INTRESOURCE(name)) return TRUE;
  HRSRC resource = FindResourceA(module, name, type);
  if (!resource) return TRUE;
  const void* data = LockResource(LoadResource(module, resource));
  Tpl::Template tpl;
  if (data && Tpl::Parse(data, SizeofResource(module, resource), tpl)) {
    reinterpret_cast<State*>(param)->templates[static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))] =
        std::move(tpl);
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

// The template a live dialog was made from: the one whose controls have the dialog's ids and
// classes in the dialog's order. -1 when none matches.
int TemplateOf(State& s, HWND dialog) {
  std::vector<HWND> children = Children(dialog);
  for (const auto& [id, tpl] : s.templates) {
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

// The template ids whose caption and style a dialog about to be made has; -1 unless one fits.
int TemplateAtCreate(State& s, const CREATESTRUCTA& cs) {
  int found = -1;
  for (const auto& [id, tpl] : s.templates) {
    std::string caption;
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

std::string TextOf(HWND window) {
  int length = GetWindowTextLengthA(window);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int got = GetWindowTextA(window, &text[0], length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

std::string ImageOf(State& s, HWND control, const Tpl::Item* item) {
  HBITMAP bitmap =
      reinterpret_cast<HBITMAP>(SendMessageA(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
  if (!bitmap) return "none";
  if (!s.imageSet[control] && item && item->text.isId) {
    return "resource:" + std::to_string(item->text.id);
  }
  BITMAP info{};
  if (!GetObjectA(bitmap, sizeof info, &info)) return "none";
  return "bitmap:" + std::to_string(info.bmWidth) + "x" + std::to_string(info.bmHeight);
}

Marrowstone::UiScript::Dialog DialogView(State& s, HWND dialog) {
  Marrowstone::UiScript::Dialog view;
  view.templateId = TemplateOf(s, dialog);
  view.caption = TextOf(dialog);
  const Tpl::Template* tpl =
      s.templates.count(view.templateId) ? &s.templates[view.templateId] : nullptr;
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
    c.shield = s.shields[child];
    if (c.kind == "bitmap") c.image = ImageOf(s, child, tpl ? &tpl->items[i] : nullptr);
    view.controls.push_back(std::move(c));
  }
  return view;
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
  static const int kSets[][4] = {{1}, {1, 2}, {3, 4, 5}, {6, 7, 2}, {6, 7}, {4, 2}};
  std::vector<int> sorted = buttons;
  for (int set = 0; set < 6; ++set) {
    std::vector<int> want;
    for (int id : kSets[set]) {
      if (id) want.push_back(id);
    }
    bool same = want.size() == sorted.size();
    for (int id : want) {
      bool has = false;
      for (int b : sorted) has = has || b == id;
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
      if (LoadIconA(nullptr, k.id) == icon) view.style |= k.style;
    }
  }
  return view;
}

void PostTick(State& s) { PostThreadMessageA(GetCurrentThreadId(), s.tick, ++s.lastTick, 0); }

void Step(State& s) {
  if (s.windows.empty()) return;
  Shown top = s.windows.back();
  if (!top.ready || !IsWindow(top.window) || !IsWindowEnabled(top.window)) return;
  Action action = top.box ? s.session.OnBox(BoxView(top.window))
                          : s.session.OnDialog(DialogView(s, top.window));
  switch (action.act) {
    case Act::Press:
    case Act::Answer:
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
  PostTick(s);
}

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  State* s = t_State;
  if (s && code == HCBT_CREATEWND) {
    const CREATESTRUCTA& cs = *reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
    if (IsDialogClass(cs.lpszClass) && (cs.style & WS_CHILD) == 0) {
      // The program's dialogs come from its own module; message boxes from the system's.
      bool box = cs.hInstance != GetModuleHandleA(nullptr);
      bool refuse = box ? s->session.RefuseBox() : s->session.RefuseDialog(TemplateAtCreate(*s, cs));
      if (refuse) return 1;
      s->windows.push_back({reinterpret_cast<HWND>(wParam), box, false});
    }
  } else if (s && code == HCBT_ACTIVATE) {
    for (Shown& w : s->windows) {
      if (w.window == reinterpret_cast<HWND>(wParam) && !w.ready) {
        w.ready = true;
        PostTick(*s);
      }
    }
  } else if (s && code == HCBT_DESTROYWND) {
    HWND gone = reinterpret_cast<HWND>(wParam);
    for (size_t i = 0; i < s->windows.size(); ++i) {
      if (s->windows[i].window == gone) {
        s->windows.erase(s->windows.begin() + static_cast<std::ptrdiff_t>(i));
        if (!s->windows.empty()) PostTick(*s);
        break;
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK CallWndHook(int code, WPARAM wParam, LPARAM lParam) {
  State* s = t_State;
  if (s && code == HC_ACTION) {
    const CWPSTRUCT& m = *reinterpret_cast<CWPSTRUCT*>(lParam);
    if (m.message == BCM_SETSHIELD) s->shields[m.hwnd] = m.lParam != 0;
    if (m.message == STM_SETIMAGE && m.wParam == IMAGE_BITMAP) s->imageSet[m.hwnd] = true;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  State* s = t_State;
  if (s && code == HC_ACTION && wParam == PM_REMOVE) {
    const MSG& m = *reinterpret_cast<MSG*>(lParam);
    if (m.hwnd == nullptr && m.message == s->tick && m.wParam == s->lastTick) Step(*s);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

DialogRun RunDialogs(const std::string& script, const std::function<void()>& body) {
  DialogRun run;
  auto state = std::make_unique<State>();
  if (!state->session.Load(script, run.error)) return run;
  HMODULE self = GetModuleHandleA(nullptr);
  EnumResourceNamesA(self, RT_DIALOG, CollectTemplate, reinterpret_cast<LONG_PTR>(state.get()));
  state->tick = RegisterWindowMessageA("Marrowstone.DialogDriver.Tick");
  const DWORD thread = GetCurrentThreadId();
  state->cbt = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, thread);
  state->callWnd = SetWindowsHookExA(WH_CALLWNDPROC, CallWndHook, nullptr, thread);
  state->getMessage = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, nullptr, thread);
  if (!state->cbt || !state->callWnd || !state->getMessage) {
    run.error = "cannot hook the thread's windows (error " + std::to_string(GetLastError()) + ")";
  } else {
    State* previous = t_State;
    t_State = state.get();
    body();
    t_State = previous;
    run.ok = state->session.Finish();
    run.error = state->session.Error();
  }
  for (HHOOK hook : {state->cbt, state->callWnd, state->getMessage}) {
    if (hook) UnhookWindowsHookEx(hook);
  }
  MSG leftover;
  while (PeekMessageA(&leftover, reinterpret_cast<HWND>(-1), state->tick, state->tick, PM_REMOVE)) {
  }
  run.transcript = state->session.Transcript();
  return run;
}

}  // namespace TestSupport
