// The dialog driver of the unit tests: a script in, a transcript out, on both targets.
//
// RunDialogs plays a script (the language of Platform/UiScript/UiScript.h) against every dialog
// and message box that `body` shows on the calling thread, and gives back the transcript of what
// was shown. Natively the layer's dialog manager runs with the script as the thread's front end;
// on Windows (and Wine) the real dialog manager runs, watched by thread hooks that see each
// dialog come up, read its controls and post the script's commands, so one test checks a dialog
// procedure against both dialog managers.
#pragma once

#include <functional>
#include <string>

namespace TestSupport {

struct DialogRun {
  bool ok = false;          // every window was expected and every step was played
  std::string error;        // the first thing that went wrong
  std::string transcript;   // everything shown and done, in order
};

DialogRun RunDialogs(const std::string& script, const std::function<void()>& body);

}  // namespace TestSupport
