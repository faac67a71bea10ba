// The example installation's installer and side-installer stand-in.
//
// Every run appends its argument vector, byte for byte, to "<program name>.log" beside the
// program: a line "argc N", then each argument on a line of its own, then an empty line. Run with
// the installer's command line ("f" or "t" as the first argument and the add-on folder and the
// target folder as the third and fourth), it copies "voice2.pak" from the add-on folder into the
// target folder, as the real installer adds the voice data. Copied as "DirectX9\dxsetup.exe" and
// the other side installers it only records that it ran.
#include <cstdio>
#include <string>

#include "Platform/Bytes.h"
#include "Platform/Win32.h"

namespace {

std::string ProgramPath() {
  char buffer[MAX_PATH * 2] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

// The program path without its extension (the last '.' after the last separator).
std::string LogPathFor(const std::string& program) {
  size_t end = program.size();
  for (size_t i = 0; i < program.size(); ++i) {
    const char c = program[i];
    if (Marrowstone::Bytes::IsLeadByte(c)) {
      ++i;  // a trail byte is never a separator or a dot
    } else if (c == '\\' || c == '/') {
      end = program.size();
    } else if (c == '.') {
      end = i;
    }
  }
  return program.substr(0, end) + ".log";
}

bool AppendLog(const std::string& path, int argc, char** argv) {
  std::string record = "argc " + std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) {
    record += argv[i];
    record += '\n';
  }
  record += '\n';
  // Copies started at once (a side installer pressed twice) append one after the other: the
  // log is opened for writing by one of them at a time.
  const HANDLE turn = CreateMutexA(nullptr, FALSE, "Marrowstone.ExampleInstaller.Log");
  if (turn) WaitForSingleObject(turn, INFINITE);
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (turn) {
      ReleaseMutex(turn);
      CloseHandle(turn);
    }
    return false;
  }
  DWORD written = 0;
  const BOOL ok = SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
                  WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written,
                            nullptr);
  CloseHandle(file);
  if (turn) {
    ReleaseMutex(turn);
    CloseHandle(turn);
  }
  return ok && written == record.size();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = ProgramPath();
  if (program.empty() || !AppendLog(LogPathFor(program), argc, argv)) return 1;

  // Installer command lines: program, "f" or "t", name, add-on folder, target folder, ...
  if (argc < 5) return 0;
  const std::string form = argv[1];
  if (form != "f" && form != "t") return 0;
  const std::string source = std::string(argv[3]) + "\\voice2.pak";
  const std::string target = argv[4];
  if (target.empty()) return 2;  // no installation was found: nothing to add to
  return CopyFileA(source.c_str(), (target + "\\voice2.pak").c_str(), FALSE) ? 0 : 3;
}
