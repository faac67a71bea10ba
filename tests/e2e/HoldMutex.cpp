// Test helper: holds a named mutex, as the running game holds the one named by "AppName".
//   holdmutex NAME    creates NAME owned, writes "held" and a line feed to standard output, and
//                     keeps it until standard input ends. Exit code 0; 1 when the mutex could not
//                     be created or already existed.
#include <cstdio>

#include "Platform/Win32.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: holdmutex NAME\n", stderr);
    return 2;
  }
  HANDLE mutex = CreateMutexA(nullptr, TRUE, argv[1]);
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  while (std::fgetc(stdin) != EOF) {
  }
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return 0;
}
