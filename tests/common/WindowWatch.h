// Watches the dialogs and message boxes of one thread through the real dialog manager of Windows
// (or Wine) and plays a script against them (Platform/UiScript/UiScript.h).
//
// Three thread hooks feed it: a computer-based-training hook sees each dialog window being made
// (and refuses it when the script says "fail"), shown and destroyed; a call-window hook sees the
// shield and image messages sent to controls, which no control can be asked for afterwards; a
// get-message hook sees the watch's own "tick" thread messages. After each window comes up and
// after each action a tick is posted: when a modal loop takes it and no other posted message is
// waiting, everything the last action caused has been handled and the window on top waits for
// the user, so it is read and the script's next action is posted to it.
//
// The unit tests' dialog driver hooks its own thread; the window driver of the whole-program tests
// hooks the setup's main thread from a library that the hooks load into the setup. Both forward
// their hook procedures to one WindowWatch that lives on the hooked thread. Win32 only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/DialogTemplate.h"
#include "Platform/UiScript/UiScript.h"
#include "Platform/Win32.h"

namespace TestSupport {

class WindowWatch {
 public:
  // Parses the script and reads the dialog templates of the process's main module (the one
  // whose dialogs are watched). False with a message when the script is not valid.
  bool Load(const std::string& script, std::string& error);

  // The hook procedures' work; each returns what the hook procedure must return, calling the
  // next hook itself.
  LRESULT OnCbt(int code, WPARAM wParam, LPARAM lParam);
  LRESULT OnCallWnd(int code, WPARAM wParam, LPARAM lParam);
  LRESULT OnGetMessage(int code, WPARAM wParam, LPARAM lParam);

  // Called after every change of the transcript (a window read, an action, a refusal).
  void SetOnChange(std::function<void()> onChange) { m_OnChange = std::move(onChange); }
  // Called once, when the first window (dialog or box) waits for the user.
  void SetOnFirstReady(std::function<void()> onReady) { m_OnFirstReady = std::move(onReady); }
  // Called each time a window waits for the user, before it is read (for pictures of it).
  void SetOnWaiting(std::function<void(HWND, bool box)> onWaiting) {
    m_OnWaiting = std::move(onWaiting);
  }

  // Drops the ticks still queued for the calling thread (after the hooks are gone).
  void DropTicks();

  Marrowstone::UiScript::Session& Session() { return m_Session; }

 private:
  struct Shown {
    HWND window;
    bool box;
    bool ready;  // shown (activated); until then it does not wait for the user
  };
  void PostTick();
  void Step();
  void Changed();
  int TemplateOf(HWND dialog);
  int TemplateAtCreate(const CREATESTRUCTA& cs);
  std::string ImageOf(HWND control, const Marrowstone::DialogTemplate::Item* item);
  Marrowstone::UiScript::Dialog DialogView(HWND dialog);

  Marrowstone::UiScript::Session m_Session;
  UINT m_Tick = 0;
  WPARAM m_LastTick = 0;
  std::vector<Shown> m_Windows;  // the dialogs and boxes, innermost last
  std::map<HWND, bool> m_Shields;
  std::map<HWND, bool> m_ImageSet;
  std::map<int, Marrowstone::DialogTemplate::Template> m_Templates;  // by resource id
  std::function<void()> m_OnChange;
  std::function<void()> m_OnFirstReady;
  std::function<void(HWND, bool)> m_OnWaiting;
  bool m_AnyReady = false;
};

}  // namespace TestSupport
