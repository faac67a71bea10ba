// Choosing the front end: the thread's own, else the one the layer's configuration names.
#include "Platform/Posix/UiFrontEnd.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace Platform::Posix {

namespace {

// The calling thread's own front end, or null when the thread uses the configured one;
// SetThreadUiFrontEnd writes it and CurrentUiFrontEnd reads it.
thread_local UiFrontEnd* t_FrontEnd = nullptr;

// The scripted front end of a whole-program run (MS_WIN32_UI=script:<file>).
class ConfiguredScript : public UiFrontEnd {
 public:
  explicit ConfiguredScript(const char* scriptPath) {
    const char* out = std::getenv("MS_WIN32_UI_TRANSCRIPT");
    if (out && *out) m_TranscriptPath = out;
    std::string script, error;
    // A script that cannot be read, or that Load rejects, is noted in the transcript, and Stop
    // ends the process with exit code 3 before any window is shown.
    if (!ReadAll(scriptPath, script)) {
      error = std::string("cannot read the script ") + scriptPath;
    } else {
      m_Session.Load(script, error);
    }
    if (!error.empty()) {
      m_Session.Note("! " + error);
      Stop();
    }
    // The hook reads Instance at exit, which Configured has set by then; Stop inside this
    // constructor exits before the hook is registered.
    std::atexit([] { Instance()->AtExit(); });
  }
  static ConfiguredScript*& Instance() {
    static ConfiguredScript* instance = nullptr;
    return instance;
  }
  bool RefuseDialog(int id) override { return After(m_Session.RefuseDialog(id)); }
  bool RefuseBox() override { return After(m_Session.RefuseBox()); }
  Marrowstone::UiScript::Action ShowDialog(const Marrowstone::UiScript::Dialog& d) override {
    auto action = m_Session.OnDialog(d);
    After(false);
    return action;
  }
  Marrowstone::UiScript::Action ShowBox(const Marrowstone::UiScript::Box& b) override {
    auto action = m_Session.OnBox(b);
    After(false);
    return action;
  }

 private:
  static bool ReadAll(const char* path, std::string& text) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return true;
  }
  void Write() {
    const std::string& t = m_Session.Transcript();
    if (m_TranscriptPath.empty()) {
      // With no transcript file, only the text added since the last write goes to standard error.
      // For example, with 120 bytes of transcript and m_Written at 80, 40 bytes are written.
      std::fwrite(t.data() + m_Written, 1, t.size() - m_Written, stderr);
      std::fflush(stderr);
      m_Written = t.size();
      return;
    }
    // With a transcript file, the whole transcript is rewritten each time, so the file always
    // holds all of it.
    if (FILE* f = std::fopen(m_TranscriptPath.c_str(), "wb")) {
      std::fwrite(t.data(), 1, t.size(), f);
      std::fclose(f);
    }
  }
  bool After(bool result) {
    Write();
    if (m_Session.Stopped()) Stop();
    return result;
  }
  [[noreturn]] void Stop() {
    Write();
    // std::_Exit skips the atexit hook, so AtExit never runs after Stop.
    std::_Exit(3);
  }
  void AtExit() {
    // The transcript is written again only when Finish returns false.
    if (!m_Session.Finish()) Write();
  }

  Marrowstone::UiScript::Session m_Session;
  std::string m_TranscriptPath;
  size_t m_Written = 0;
};

UiFrontEnd& Configured() {
  static std::once_flag once;
  static UiFrontEnd* frontEnd = nullptr;
  // The front end is chosen once per process even when threads race, and it is never deleted, so
  // the returned reference stays valid.
  std::call_once(once, [] {
    const char* setting = std::getenv("MS_WIN32_UI");
    // The 7 characters of "script:" are skipped to get the path; any other setting, or none, gets
    // the console on stdin and stdout.
    if (setting && std::strncmp(setting, "script:", 7) == 0) {
      auto* script = new ConfiguredScript(setting + 7);
      ConfiguredScript::Instance() = script;
      frontEnd = script;
    } else {
      frontEnd = MakeConsoleFrontEnd(STDIN_FILENO, STDOUT_FILENO).release();
    }
  });
  return *frontEnd;
}

}  // namespace

UiFrontEnd& CurrentUiFrontEnd() { return t_FrontEnd ? *t_FrontEnd : Configured(); }

UiFrontEnd* SetThreadUiFrontEnd(UiFrontEnd* frontEnd) {
  UiFrontEnd* previous = t_FrontEnd;
  t_FrontEnd = frontEnd;
  return previous;
}

}  // namespace Platform::Posix
