// A script of expected windows and user actions, and the transcript of what was shown.
//
// One language and one transcript format for both targets: the layer's scripted front end plays
// a script against its own dialog manager, and the test driver plays it against the real dialog
// manager of Windows; both describe what they show with the views below and act on the answers.
//
// Script: one step a line; '#' starts a comment; blank lines are skipped.
//   dialog <id|*> press <control id>   press a button of the dialog made from template <id>
//   dialog <id|*> close                the close box (the dialog gets IDCANCEL)
//   dialog <id|*> fail                 the dialog cannot be shown (DialogBoxParamA fails)
//   box answer <ok|cancel|abort|retry|ignore|yes|no>
//   box close                          the close box (Cancel, or OK for a box with only OK)
//   box fail                           the message box cannot be shown (MessageBoxA fails)
// A dialog that stays open after a step is shown again, so several steps may follow for it.
//
// Transcript: the windows as shown, each followed by what was done, for example
//   dialog 104 "caption"
//     button 1001 "text" disabled
//     bitmap 1013 image=resource:103
//     group - "text"
//   > press 1005
//   box "caption" icon=error buttons=ok owned
//     "line one\nline two"
//   > answer ok
//   ! expected box, got dialog 101
// Texts are the window's code page 932 bytes; '"', a single-byte '\', line feed and carriage
// return are written \" \\ \n \r, other control bytes \xHH. A press the user could not make (a
// disabled button, a missing id, an answer the box does not offer) is written with "refused:"
// and the next step applies to the same window. A window the script does not expect, or one shown
// after the script ran out, stops the session: that window and every later one fail to show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Marrowstone::UiScript {

// One control as shown. `kind`: button (push buttons), check, radio, group, static, bitmap, icon,
// edit, or the window class. `id` -1 for a control without one (0xFFFF).
struct Control {
  std::string kind;
  int id = -1;
  std::string text;
  bool enabled = true;
  bool shield = false;
  std::string image;  // bitmaps: "none", "resource:<id>", "bitmap:<width>x<height>"
};

struct Dialog {
  int templateId = -1;
  std::string caption;
  std::vector<Control> controls;  // in template (tab) order
};

// A message box: its style as MessageBoxA got it.
struct Box {
  std::string caption;
  std::string text;
  std::uint32_t style = 0;
  bool owned = false;
};

enum class Act {
  Press,   // send WM_COMMAND with `id`
  Close,   // a dialog's close box
  Answer,  // end a box with `id`
  Stop,    // the session stopped: end the window as failed
};
struct Action {
  Act act = Act::Stop;
  int id = 0;
};

// The button ids of a box style (MB_OK ... MB_RETRYCANCEL), empty for another set.
std::vector<int> BoxButtons(std::uint32_t style);
// The kind name of a control from its class name and style.
std::string ControlKind(std::string_view className, std::uint32_t style);
// The transcript form of a text.
std::string Quote(std::string_view text);

class Session {
 public:
  // Parses the script; false with a message naming the line when a line is not a step.
  bool Load(std::string_view script, std::string& error);

  // Asked before a window is made. True when it must fail to show: the next step says "fail"
  // for it (consumed), or the session has stopped. `templateId` -1 when it is not known yet.
  bool RefuseDialog(int templateId);
  bool RefuseBox();

  // Asked each time a window waits for the user: writes it to the transcript and answers what to
  // do with it. Refused steps are written and skipped here; Stop when the session stops.
  Action OnDialog(const Dialog& dialog);
  Action OnBox(const Box& box);

  // Writes one line of the caller's own (for example, a window a driver could not read).
  void Note(const std::string& line);
  // Ends the session: steps still left are a failure. Returns Ok().
  bool Finish();

  bool Ok() const { return m_Error.empty(); }
  bool Stopped() const { return m_Stopped; }
  const std::string& Error() const { return m_Error; }
  const std::string& Transcript() const { return m_Transcript; }

 private:
  struct Step {
    bool box = false;
    int templateId = -1;  // -1 for '*'
    std::string verb;     // press, close, answer, fail
    int id = 0;
    int line = 0;
  };
  bool Fail(const std::string& message);
  std::string StepText(const Step& step) const;

  std::vector<Step> m_Steps;
  size_t m_Next = 0;
  bool m_Stopped = false;
  std::string m_Error;
  std::string m_Transcript;
};

}  // namespace Marrowstone::UiScript
