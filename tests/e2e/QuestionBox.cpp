// questionbox.exe: the trivial program the setup's start-up time is measured against. It shows
// one yes/no box with the caption and text of a file (first line the caption, the rest the text,
// code page 932 bytes) and ends: the least any program needs to show the setup's question.
//   questionbox FILE
//   questionbox crash     writes through a null pointer (the driver's crash report is tested
//                         with it)
//   questionbox A B ...   (any other count) shows its command line in a yes/no box: an
//                         installer stand-in that waits for the user
#include <fstream>
#include <iterator>
#include <string>

#include "Platform/Win32.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    // Started as an installer: a box that waits for the user (for the driver's hang test).
    MessageBoxA(nullptr, GetCommandLineA(), "questionbox", MB_YESNO);
    return 0;
  }
  if (std::string(argv[1]) == "crash") {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 3;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = bytes.find('\n');
  if (end == std::string::npos) return 2;
  const std::string caption = bytes.substr(0, end);
  const std::string text = bytes.substr(end + 1);
  MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_YESNO);
  return 0;
}
