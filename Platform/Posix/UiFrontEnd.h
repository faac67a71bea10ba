// The front ends that show the layer's dialogs and message boxes. Internal to the layer.
//
// Which one runs is the layer's own configuration, read once from the environment variable
// MS_WIN32_UI:
//   unset, empty or "console"  the console front end (UiConsole.cpp): the dialog on the terminal,
//                              a key per button, texts converted from code page 932 to the
//                              terminal's encoding; end of input makes the call fail.
//   "script:<file>"            the scripted front end: plays the script in <file> (the language of
//                              Platform/UiScript/UiScript.h) and writes the transcript to the file
//                              named by MS_WIN32_UI_TRANSCRIPT (standard error when unset) after
//                              each window. When the script expects another window or runs out,
//                              the transcript is written and the process ends with exit code 3;
//                              steps left at exit are written as a failure too.
// A thread may put a front end of its own in place for a while (the test driver does).
#pragma once

#include <memory>

#include "Platform/UiScript/UiScript.h"

namespace Platform::Posix {

class UiFrontEnd {
 public:
  virtual ~UiFrontEnd() = default;
  // Asked before a window is made: true makes the call fail as if the window could not be made.
  virtual bool RefuseDialog(int templateId) = 0;
  virtual bool RefuseBox() = 0;
  // Asked each time a window waits for the user. Act::Stop makes the call fail.
  virtual Marrowstone::UiScript::Action ShowDialog(const Marrowstone::UiScript::Dialog& dialog) = 0;
  virtual Marrowstone::UiScript::Action ShowBox(const Marrowstone::UiScript::Box& box) = 0;
};

// The calling thread's front end: its own when one is set, else the configured one.
UiFrontEnd& CurrentUiFrontEnd();
// Sets the calling thread's own front end (null: back to the configured one); returns the
// previous one of the thread.
UiFrontEnd* SetThreadUiFrontEnd(UiFrontEnd* frontEnd);

// A front end playing a script (the scripted front end; the test driver uses it directly).
class ScriptedUiFrontEnd : public UiFrontEnd {
 public:
  explicit ScriptedUiFrontEnd(Marrowstone::UiScript::Session& session) : m_Session(session) {}
  bool RefuseDialog(int templateId) override { return m_Session.RefuseDialog(templateId); }
  bool RefuseBox() override { return m_Session.RefuseBox(); }
  Marrowstone::UiScript::Action ShowDialog(const Marrowstone::UiScript::Dialog& d) override {
    return m_Session.OnDialog(d);
  }
  Marrowstone::UiScript::Action ShowBox(const Marrowstone::UiScript::Box& b) override {
    return m_Session.OnBox(b);
  }

 private:
  Marrowstone::UiScript::Session& m_Session;
};

// The console front end reading `input` and writing `output` (file descriptors); texts go out in
// the encoding of the locale's character type (UTF-8 when it names none).
std::unique_ptr<UiFrontEnd> MakeConsoleFrontEnd(int input, int output);

}  // namespace Platform::Posix
