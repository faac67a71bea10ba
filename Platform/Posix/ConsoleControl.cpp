// SetConsoleCtrlHandler (contract: Win32Console.h). A signal handler only writes the signal's
// number into a pipe; a thread of the layer reads it and asks the handlers, then ends the
// process with the signal when none of them takes it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Posix/Win32Console.h"

namespace {

struct Handlers {
  std::mutex lock;
  std::vector<PHANDLER_ROUTINE> list;
  bool started = false;
  int pipe[2] = {-1, -1};
};

Handlers& State() {
  static Handlers* state = new Handlers;  // never destroyed: the thread may run at exit
  return *state;
}

constexpr int kSignals[] = {SIGINT, SIGHUP, SIGTERM};

void OnSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  const ssize_t written = write(State().pipe[1], &number, 1);
  static_cast<void>(written);
  errno = saved;
}

void Dispatch() {
  Handlers& state = State();
  for (;;) {
    unsigned char number = 0;
    const ssize_t got = read(state.pipe[0], &number, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return;
    const int signal = number;
    std::vector<PHANDLER_ROUTINE> handlers;
    {
      std::lock_guard<std::mutex> guard(state.lock);
      handlers.assign(state.list.rbegin(), state.list.rend());
    }
    const DWORD type = signal == SIGINT ? CTRL_C_EVENT : CTRL_CLOSE_EVENT;
    bool taken = false;
    for (PHANDLER_ROUTINE handler : handlers) {
      if (handler(type)) {
        taken = true;
        break;
      }
    }
    if (taken) continue;
    // The default: end as the signal ends a process.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    kill(getpid(), signal);
  }
}

bool StartLocked(Handlers& state) {
  if (state.started) return true;
  if (pipe2(state.pipe, O_CLOEXEC) != 0) return false;
  std::thread(Dispatch).detach();
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) {
    // A signal that the process was started ignoring (nohup) stays ignored.
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  state.started = true;
  return true;
}

}  // namespace

BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  if (!handler) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  Handlers& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (add) {
    if (!StartLocked(state)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    state.list.push_back(handler);
    return TRUE;
  }
  const auto found = std::find(state.list.rbegin(), state.list.rend(), handler);
  if (found == state.list.rend()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  state.list.erase(std::next(found).base());
  return TRUE;
}
