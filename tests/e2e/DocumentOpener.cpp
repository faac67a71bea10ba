// docopener.exe: stands in for the programs that open documents under Wine (the prefix's file
// types point at it). Each run appends "<current folder>|<argument>" and a line feed to
// "opened.log" beside the program, so a test sees what the setup opened and from where.
#include <string>

#include "Platform/Win32.h"

int main(int argc, char** argv) {
  char program[MAX_PATH * 2] = "", folder[MAX_PATH * 2] = "";
  const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
  const DWORD folderLength = GetCurrentDirectoryA(sizeof folder, folder);
  if (length == 0 || length >= sizeof program || folderLength >= sizeof folder) return 1;
  std::string log(program, length);
  log = log.substr(0, log.find_last_of('\\') + 1) + "opened.log";
  std::string line = std::string(folder, folderLength) + "|";
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  line += "\n";
  HANDLE file = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  return ok ? 0 : 1;
}
