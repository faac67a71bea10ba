// The main of windowed programs: only a program that defines no main of its own takes this
// object from the library, so tools and tests keep theirs.
#include <string>

#include "Platform/Bytes.h"
#include "Platform/Win32.h"

namespace {

// An argument as the C run-time splits it back: quoted when it holds a blank or a tab or is
// empty, a quote inside escaped with a backslash, and the backslashes right before a quote (or
// before the closing quote) doubled. A double-byte character is copied whole.
void AppendArgument(std::string& line, const std::string& argument) {
  if (!line.empty()) line += ' ';
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
    line += argument;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const char c = argument[i];
    if (Marrowstone::Bytes::CharLength(argument, i) == 2) {  // a trail byte is no backslash
      line.append(backslashes, '\\');
      backslashes = 0;
      line.append(argument, i++, 2);
      continue;
    }
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) AppendArgument(commandLine, argv[i]);
  return WinMain(GetModuleHandleA(nullptr), nullptr,
                 commandLine.data(), SW_SHOWNORMAL);
}
