// A library planted beside a program under the name of a system library it loads: when it is
// loaded it appends the loading program's path to "<its own path>.loaded" and then refuses to
// load, so the program goes on as if the library were missing. Whole-program tests count these
// lines: a program whose library search is limited to the system folder never loads it.
#include <string>

#include "Platform/Win32.h"

namespace {

void Record(HINSTANCE self) {
  char library[MAX_PATH * 2] = "", program[MAX_PATH * 2] = "";
  const DWORD length = GetModuleFileNameA(self, library, sizeof library);
  const DWORD programLength = GetModuleFileNameA(nullptr, program, sizeof program);
  if (length == 0 || length >= sizeof library) return;
  const std::string log = std::string(library, length) + ".loaded";
  HANDLE file = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string line =
      std::string(program, programLength < sizeof program ? programLength : 0) + "\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  Record(self);
  return FALSE;
}
