// Starting other programs and opening documents.
#include <vector>

#include "System/CFindFile.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Setup {

bool RunCommandLine(const std::string& commandLine, bool wait, const std::string& folder) {
  if (commandLine.empty()) return false;
  std::string line = commandLine;
  {
    // A bare program path with blanks would be split at its first blank: quote it.
    Base::File::CFindFile finder;
    if (line[0] != '"' && finder.Exists(line)) line = "\"" + line + "\"";
  }
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    return false;
  }
  if (wait) WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return true;
}

bool ShellRunProgram(const std::string& file, bool wait, const std::string& folder,
                     const std::string& parameters) {
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
  info.hwnd = nullptr;
  info.lpVerb = GetWindowsVersionCode() >= 11 ? "runas" : "";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) return false;
  // The shell gives no process when the file was handed to a program that was already running.
  if (info.hProcess) {
    if (wait) WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hProcess);
  }
  return true;
}

bool ShellOpenFile(HWND owner, const std::string& file, const std::string& verb) {
  HINSTANCE result = ShellExecuteA(owner, verb.empty() ? nullptr : verb.c_str(), file.c_str(),
                                   nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace Marrowstone::Setup
