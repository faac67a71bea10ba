// Win32 processes on POSIX: CreateProcessA with the Windows command-line rules, process handles
// that can be waited for, exit codes and termination.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Bytes.h"
#include "Platform/Posix/KernelObject.h"
#include "Platform/Posix/PathMap.h"
#include "Platform/Posix/ProcessInternal.h"
#include "Platform/Posix/Win32Process.h"

extern char** environ;

namespace Platform::Posix {

namespace {

using Marrowstone::Bytes::IsLeadByte;
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A started child. A reaper thread waits for it and signals the object when it ends; the child
// stays a zombie until the object has recorded its end, so its pid is never reused while the
// object may still send it a signal.
class ProcessObject : public LocalWaitable {
 public:
  explicit ProcessObject(pid_t pid) : m_Pid(pid) {}

  void StartReaper(const std::shared_ptr<ProcessObject>& self) {
    std::thread([self] { self->Reap(); }).detach();
  }

  DWORD ExitCode() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Exited ? m_ExitCode : STILL_ACTIVE;
  }

  // A process that has already ended keeps its exit code; the call still succeeds.
  bool Terminate(UINT exitCode) {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Exited) return true;
    if (!m_TerminateRequested) {
      m_TerminateRequested = true;
      m_TerminateCode = exitCode;
    }
    kill(m_Pid, SIGKILL);
    return true;
  }

 protected:
  DWORD TryPassLocked() override { return m_Exited ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }

 private:
  void Reap() {
    siginfo_t info;
    for (;;) {
      std::memset(&info, 0, sizeof info);
      // WNOWAIT: the child stays a zombie (its pid reserved) until the end is recorded below.
      if (waitid(P_PID, static_cast<id_t>(m_Pid), &info, WEXITED | WNOWAIT) == 0) break;
      if (errno != EINTR) {
        // Someone else reaped it; its code is lost.
        info.si_code = CLD_EXITED;
        info.si_status = 1;
        break;
      }
    }
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      if (m_TerminateRequested) {
        m_ExitCode = m_TerminateCode;
      } else if (info.si_code == CLD_EXITED) {
        m_ExitCode = static_cast<DWORD>(info.si_status) & 0xFF;
      } else {
        // Ended by a signal: the shell's convention, 128 + signal number.
        m_ExitCode = 128u + static_cast<DWORD>(info.si_status);
      }
      m_Exited = true;
      WakeAllLocked();
    }
    while (waitpid(m_Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  const pid_t m_Pid;
  bool m_Exited = false;
  DWORD m_ExitCode = STILL_ACTIVE;
  bool m_TerminateRequested = false;
  DWORD m_TerminateCode = 0;
};

// The thread handle of a started process: signalled when the process ends.
class ProcessThreadObject : public KernelObject {
 public:
  explicit ProcessThreadObject(std::shared_ptr<ProcessObject> process)
      : m_Process(std::move(process)) {}
  DWORD Wait(DWORD milliseconds) override { return m_Process->Wait(milliseconds); }

 private:
  std::shared_ptr<ProcessObject> m_Process;
};

bool HasExtension(const std::string& name) {
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
      ++i;
    } else if (name[i] == '\\' || name[i] == '/' || name[i] == ':') {
      start = i + 1;
    }
  }
  return name.find('.', start) != std::string::npos;
}

bool HasDirectoryPart(const std::string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
      ++i;
    } else if (name[i] == '\\' || name[i] == '/' || name[i] == ':') {
      return true;
    }
  }
  return false;
}

bool IsRegularFile(const std::string& posixPath) {
  struct stat st;
  return stat(posixPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Folders searched for a program named without a folder, in Windows' order: the running
// program's folder, the current folder, then PATH.
std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    std::string exe(self, static_cast<size_t>(length));
    folders.push_back(exe.substr(0, exe.rfind('/')));
  }
  std::string current;
  if (ToPosixPath(".", current)) folders.push_back(current);
  if (const char* path = std::getenv("PATH")) {
    std::string list = path;
    size_t start = 0;
    for (;;) {
      const size_t end = list.find(':', start);
      const std::string entry = list.substr(start, end == std::string::npos ? end : end - start);
      if (!entry.empty() && entry[0] == '/') folders.push_back(entry);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return folders;
}

}  // namespace

bool FindProgramFile(const std::string& name, std::string& posixPath) {
  std::vector<std::string> spellings;
  if (!HasExtension(name)) spellings.push_back(name + ".exe");
  spellings.push_back(name);
  if (!HasDirectoryPart(name)) {
    for (const auto& folder : SearchFolders()) {
      // Through the Windows path, so that the name is converted and found in any letter case.
      const std::string windowsFolder = ToWindowsPath(folder);
      if (windowsFolder.empty()) continue;
      for (const auto& spelling : spellings) {
        std::string candidate;
        if (!ToPosixPath((windowsFolder + "\\" + spelling).c_str(), candidate)) continue;
        if (IsRegularFile(candidate)) {
          posixPath = candidate;
          return true;
        }
      }
    }
    return false;
  }
  for (const auto& spelling : spellings) {
    std::string candidate;
    if (ToPosixPath(spelling.c_str(), candidate) && IsRegularFile(candidate)) {
      posixPath = candidate;
      return true;
    }
  }
  return false;
}

namespace {

// The program of a command line: a quoted first token, or, unquoted, the shortest prefix ending
// before a blank that names a file (Windows tries "C:\Program", then "C:\Program Files\x", ...).
bool FindProgramOfCommandLine(const char* line, std::string& posixPath) {
  const size_t length = std::strlen(line);
  size_t start = 0;
  while (start < length && IsBlank(line[start])) ++start;
  if (start < length && line[start] == '"') {
    size_t end = start + 1;
    while (end < length && line[end] != '"') {
      end += (IsLeadByte(static_cast<unsigned char>(line[end])) && end + 1 < length) ? 2 : 1;
    }
    return FindProgramFile(std::string(line + start + 1, end - start - 1), posixPath);
  }
  for (size_t i = start; i <= length; ++i) {
    if (i == length || IsBlank(line[i])) {
      if (i > start && FindProgramFile(std::string(line + start, i - start), posixPath)) {
        return true;
      }
    } else if (IsLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < length) {
      ++i;
    }
  }
  return false;
}

// The environment of a Windows environment block ("A=1\0B=2\0\0").
std::vector<std::string> EnvironmentOfBlock(const char* block) {
  std::vector<std::string> entries;
  while (*block) {
    entries.emplace_back(block);
    block += entries.back().size() + 1;
  }
  return entries;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* line) {
  std::vector<std::string> args;
  if (!line) return args;
  const size_t length = std::strlen(line);
  size_t i = 0;
  while (i < length && IsBlank(line[i])) ++i;
  // The program name: quotes group blanks and are dropped; backslashes are plain characters.
  {
    std::string name;
    bool quoted = false;
    while (i < length && (quoted || !IsBlank(line[i]))) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == '"') {
        quoted = !quoted;
        ++i;
      } else if (IsLeadByte(c) && i + 1 < length) {
        name.append(line + i, 2);
        i += 2;
      } else {
        name += line[i++];
      }
    }
    args.push_back(name);
  }
  // The arguments, by the C run-time's rules.
  for (;;) {
    while (i < length && IsBlank(line[i])) ++i;
    if (i >= length) break;
    std::string arg;
    bool quoted = false;
    while (i < length && (quoted || !IsBlank(line[i]))) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == '\\') {
        size_t backslashes = 0;
        while (i < length && line[i] == '\\') {
          ++backslashes;
          ++i;
        }
        if (i < length && line[i] == '"') {
          arg.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            arg += '"';
            ++i;
          }
          // An even count leaves the quote to be read as a delimiter below.
        } else {
          arg.append(backslashes, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < length && line[i + 1] == '"') {
          // A doubled quote inside quotes is one literal quote.
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (IsLeadByte(c) && i + 1 < length) {
        arg.append(line + i, 2);
        i += 2;
      } else {
        arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

HANDLE SpawnProcess(const std::string& posixProgram, const std::vector<std::string>& args,
                    const std::vector<std::string>* environment, const std::string& posixFolder,
                    bool inheritHandles, HANDLE* threadHandle, DWORD* processId) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (environment) {
    for (const auto& entry : *environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!posixFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, posixFolder.c_str());
  if (!inheritHandles) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  // glibc reports a failed exec here rather than as a child that exits with 127.
  const int error = posix_spawn(&pid, posixProgram.c_str(), &actions, &attributes, argv.data(),
                                environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    if (error == ENOEXEC || error == EACCES) SetLastError(ERROR_BAD_EXE_FORMAT);
    else SetLastErrorFromErrno(error);
    return nullptr;
  }
  auto process = std::make_shared<ProcessObject>(pid);
  process->StartReaper(process);
  HANDLE handle = AddHandle(process);
  if (threadHandle) *threadHandle = AddHandle(std::make_shared<ProcessThreadObject>(process));
  if (processId) *processId = static_cast<DWORD>(pid);
  return handle;
}

}  // namespace Platform::Posix

using namespace Platform::Posix;

BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                           LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                           DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                           LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
  const DWORD supportedFlags = CREATE_NEW_CONSOLE | CREATE_NO_WINDOW;
  if ((!applicationName && !commandLine) || !startupInfo || !processInformation ||
      (creationFlags & ~supportedFlags) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const char* line = commandLine ? commandLine : applicationName;

  std::string program;
  const bool found = applicationName ? ToPosixPath(applicationName, program) && IsRegularFile(program)
                                     : FindProgramOfCommandLine(line, program);
  if (!found) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (access(program.c_str(), X_OK) != 0) {
    // A file that exists but cannot be run: what Windows says of a file that is no program.
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return FALSE;
  }

  std::string folder;
  if (currentDirectory) {
    struct stat st;
    if (!ToPosixPath(currentDirectory, folder) || stat(folder.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
  } else if (!ToPosixPath(".", folder)) {
    // The layer's current folder, so that the child starts where Windows would start it.
    folder.clear();
  }

  std::vector<std::string> environmentEntries;
  if (environment) environmentEntries = EnvironmentOfBlock(static_cast<const char*>(environment));

  HANDLE thread = nullptr;
  DWORD pid = 0;
  HANDLE process = SpawnProcess(program, SplitCommandLine(line),
                                environment ? &environmentEntries : nullptr, folder,
                                inheritHandles != FALSE, &thread, &pid);
  if (!process) return FALSE;
  processInformation->hProcess = process;
  processInformation->hThread = thread;
  processInformation->dwProcessId = pid;
  processInformation->dwThreadId = pid;
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto object = LookupHandleAs<ProcessObject>(process);
  if (!object) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = object->ExitCode();
  return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode) {
  auto object = LookupHandleAs<ProcessObject>(process);
  if (!object) return FALSE;
  return object->Terminate(exitCode) ? TRUE : FALSE;
}
