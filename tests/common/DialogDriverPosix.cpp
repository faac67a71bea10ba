// The dialog driver off Windows: the script is the calling thread's front end of the layer.
#include "common/DialogDriver.h"

#include "Platform/Posix/UiFrontEnd.h"

namespace TestSupport {

DialogRun RunDialogs(const std::string& script, const std::function<void()>& body) {
  DialogRun run;
  Marrowstone::UiScript::Session session;
  if (!session.Load(script, run.error)) return run;
  Platform::Posix::ScriptedUiFrontEnd frontEnd(session);
  Platform::Posix::UiFrontEnd* previous = Platform::Posix::SetThreadUiFrontEnd(&frontEnd);
  body();
  Platform::Posix::SetThreadUiFrontEnd(previous);
  run.ok = session.Finish();
  run.error = session.Error();
  run.transcript = session.Transcript();
  return run;
}

}  // namespace TestSupport
