// windowdriver.exe: starts a program of ours (setup.exe) under a script of expected windows and
// user actions, and writes the transcript of what it showed (the form of
// Platform/UiScript/UiScript.h, the same as the layer's scripted front end writes natively).
//
//   windowdriver [--timeout SECONDS] [--folder DIR] [--shots DIR] [--hold yes]
//                SCRIPT TRANSCRIPT PROGRAM [ARGUMENT]
//
// PROGRAM is started by its full path, quoted, in DIR (default: the driver's current folder),
// suspended; the driver hooks its main thread with windowhook.dll (found beside the driver), which
// the system then loads into the program, and lets it run. Everything the program shows is read
// and answered inside the program, on its own thread, exactly as the unit tests' dialog driver
// does in-process; the hooks can also make a window fail to show ("box fail"). ARGUMENT, when
// given, is passed to the program quoted.
//   --shots DIR   a picture of each window, as it waits for the user, into DIR (01.bmp, ...)
//   --hold yes    the first window is left waiting until a line (or the end) of the driver's
//                 standard input arrives, after "ready" has been printed
//
// Prints, one a line:
//   ready MS     milliseconds from the start to the first window waiting for the user
//   exit CODE    the program's exit code (hexadecimal for codes of a crash, 0xC0000005 ...)
//   timeout S    the program did not end within S seconds: it (and every program it started)
//                was killed, and the transcript ends with a line saying so
// Exit code: 0 when the program ended by itself and the script was played to its end without
// an unexpected window; 1 otherwise; 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/UiScript/UiScript.h"
#include "Platform/Win32.h"

namespace {

bool ReadAll(const std::string& path, std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return true;
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

std::string FullPath(const std::string& path) {
  char buffer[MAX_PATH * 2] = "";
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : path;
}

std::string DriverFolder() {
  char buffer[MAX_PATH * 2] = "";
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  std::string path(buffer, length < sizeof buffer ? length : 0);
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExitCodeText(DWORD code) {
  char text[32];
  std::snprintf(text, sizeof text, code >= 0xC0000000u ? "0x%08lX" : "%lu",
                static_cast<unsigned long>(code));
  return text;
}

int Usage() {
  std::fputs("usage: windowdriver [--timeout SECONDS] [--folder DIR] SCRIPT TRANSCRIPT PROGRAM\n",
             stderr);
  return 2;
}

HOOKPROC HookProcedure(HMODULE library, const char* name) {
  if (!library) return nullptr;
  return reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

DWORD WINAPI ReleaseOnInput(LPVOID event) {
  char line[256];
  std::fgets(line, sizeof line, stdin);
  SetEvent(static_cast<HANDLE>(event));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double timeoutSeconds = 120;
  std::string folder, shots;
  bool holdFirst = false;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
    const std::string option = argv[i];
    if (option == "--timeout") timeoutSeconds = std::atof(argv[i + 1]);
    else if (option == "--folder") folder = argv[i + 1];
    else if (option == "--shots") shots = FullPath(argv[i + 1]);
    else if (option == "--hold") holdFirst = std::string(argv[i + 1]) == "yes";
    else return Usage();
  }
  if ((argc - i != 3 && argc - i != 4) || timeoutSeconds <= 0) return Usage();
  const std::string scriptPath = FullPath(argv[i]);
  const std::string transcriptPath = FullPath(argv[i + 1]);
  const std::string program = FullPath(argv[i + 2]);

  std::string script, error;
  Marrowstone::UiScript::Session check;
  if (!ReadAll(scriptPath, script) || !check.Load(script, error)) {
    std::fprintf(stderr, "windowdriver: %s\n", error.empty() ? "cannot read the script" : error.c_str());
    return 2;
  }
  DeleteFileA(transcriptPath.c_str());

  const std::string hookPath = DriverFolder() + "windowhook.dll";
  HMODULE hook = LoadLibraryA(hookPath.c_str());
  HOOKPROC cbt = HookProcedure(hook, "WindowHookCbt");
  HOOKPROC callWnd = HookProcedure(hook, "WindowHookCallWnd");
  HOOKPROC getMessage = HookProcedure(hook, "WindowHookGetMessage");
  if (!cbt || !callWnd || !getMessage) {
    std::fprintf(stderr, "windowdriver: cannot load %s (error %lu)\n", hookPath.c_str(),
                 static_cast<unsigned long>(GetLastError()));
    return 2;
  }

  // The hooked program finds its script, transcript and ready event in its environment.
  const std::string readyName =
      "Marrowstone.WindowDriver.Ready." + std::to_string(GetCurrentProcessId());
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
  SetEnvironmentVariableA("MS_WINDOW_DRIVER_SCRIPT", scriptPath.c_str());
  SetEnvironmentVariableA("MS_WINDOW_DRIVER_TRANSCRIPT", transcriptPath.c_str());
  SetEnvironmentVariableA("MS_WINDOW_DRIVER_READY", readyName.c_str());
  SetEnvironmentVariableA("MS_WINDOW_DRIVER_SHOTS", shots.empty() ? nullptr : shots.c_str());
  const std::string holdName =
      "Marrowstone.WindowDriver.Hold." + std::to_string(GetCurrentProcessId());
  HANDLE hold = holdFirst ? CreateEventA(nullptr, TRUE, FALSE, holdName.c_str()) : nullptr;
  SetEnvironmentVariableA("MS_WINDOW_DRIVER_HOLD", hold ? holdName.c_str() : nullptr);

  // Everything the program starts goes into one job, so a hung run leaves nothing behind.
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  std::string commandLine = "\"" + program + "\"";
  if (argc - i == 4) commandLine += " \"" + std::string(argv[i + 3]) + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  LARGE_INTEGER frequency, started, shown;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                      nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    std::fprintf(stderr, "windowdriver: cannot start %s (error %lu)\n", program.c_str(),
                 static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  if (job) AssignProcessToJobObject(job, process.hProcess);
  HHOOK hooks[] = {SetWindowsHookExA(WH_CBT, cbt, hook, process.dwThreadId),
                   SetWindowsHookExA(WH_CALLWNDPROC, callWnd, hook, process.dwThreadId),
                   SetWindowsHookExA(WH_GETMESSAGE, getMessage, hook, process.dwThreadId)};
  if (!hooks[0] || !hooks[1] || !hooks[2]) {
    std::fprintf(stderr, "windowdriver: cannot hook the program's thread (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  ResumeThread(process.hThread);

  // Wait for the program's end, noting when its first window is up; messages are pumped so
  // that the system can reach the hooks' owner at any time.
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutSeconds * 1000);
  bool seenReady = false, ended = false;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    HANDLE handles[2] = {process.hProcess, ready};
    const DWORD count = seenReady || !ready ? 1 : 2;
    const DWORD woke = MsgWaitForMultipleObjects(count, handles, FALSE,
                                                 static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) {
      ended = true;
      break;
    }
    if (woke == WAIT_OBJECT_0 + 1 && count == 2) {
      QueryPerformanceCounter(&shown);
      seenReady = true;
      if (hold) CloseHandle(CreateThread(nullptr, 0, ReleaseOnInput, hold, 0, nullptr));
      std::printf("ready %.1f\n", 1000.0 * static_cast<double>(shown.QuadPart - started.QuadPart) /
                                      static_cast<double>(frequency.QuadPart));
      std::fflush(stdout);
    } else if (woke == WAIT_OBJECT_0 + count) {
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    } else if (woke == WAIT_FAILED) {
      break;
    }
  }
  if (!ended) {
    if (job) TerminateJobObject(job, 1);
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
  }
  for (HHOOK h : hooks) UnhookWindowsHookEx(h);

  // The program ends with its transcript written; a program that never showed a window has
  // none, and a killed one has what it showed so far.
  std::string transcript;
  const bool hooked = ReadAll(transcriptPath, transcript);
  if (!hooked) {
    check.Finish();  // every step is left over
    transcript = check.Transcript();
  }
  if (!ended) {
    transcript += "! the program did not end within " + ExitCodeText(static_cast<DWORD>(timeoutSeconds)) +
                  " s and was killed\n";
  }
  WriteAll(transcriptPath, transcript);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  if (ended) std::printf("exit %s\n", ExitCodeText(code).c_str());
  else std::printf("timeout %g\n", timeoutSeconds);
  std::fflush(stdout);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (job) CloseHandle(job);
  const bool clean = transcript.find("\n! ") == std::string::npos && transcript.rfind("! ", 0) != 0;
  return ended && clean ? 0 : 1;
}
