// Process helpers shared inside the layer (CreateProcessA and the shell's ShellExecute*).
#pragma once

#include <string>
#include <vector>

#include "Platform/Posix/Win32Base.h"

namespace Platform::Posix {

// Splits a Windows command line into the argv a Windows program's C run-time would build: the
// program name (quotes group, backslashes are plain), then the arguments (blanks separate outside
// quotes; 2n backslashes before a quote give n and the quote delimits, 2n+1 give n and a literal
// quote; "" inside quotes is a literal quote). Double-byte characters are never split, so a trail
// byte 0x5C is no backslash.
std::vector<std::string> SplitCommandLine(const char* line);

// Appends an argument to a command line, quoted (when it holds a blank or a tab, a quote, or is
// empty) so that the C run-time's rules split it back unchanged.
void AppendQuotedArgument(std::string& line, const std::string& argument);

// The POSIX path of the regular file a program name (a Windows path) names: ".exe" is tried first
// when the name has no extension (the Windows rule), then the name itself (POSIX programs have
// none). A name without a folder is looked for in the running program's folder, the current
// folder and then PATH, as Windows does. False when there is none.
bool FindProgramFile(const std::string& name, std::string& posixPath);

// Starts a POSIX program with the given argv; a null environment inherits ours, an empty folder
// keeps ours. Returns a process handle (and a thread handle that is signalled at the same time,
// when threadHandle is given), or null with the last error set.
HANDLE SpawnProcess(const std::string& posixProgram, const std::vector<std::string>& args,
                    const std::vector<std::string>* environment, const std::string& posixFolder,
                    bool inheritHandles, HANDLE* threadHandle, DWORD* processId);

}  // namespace Platform::Posix

namespace Platform::Posix {
// The module handle of the running program (what GetModuleHandleA(nullptr) returns).
HMODULE ProgramModule();
}  // namespace Platform::Posix
