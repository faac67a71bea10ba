// The trivial program that the setup's start-up is measured against: it shows one yes/no box
// with the question of the example installation, through the same front end, and ends.
#include "Platform/Win32.h"

int main() {
  MessageBoxA(nullptr,
              "\x90\xaf\x8c\xa9\x82\xcc\x8b\x75\x82\xc9\x83\x7b\x83\x43\x83\x58\x83\x66\x81\x5b"
              "\x83\x5e\x82\xf0\x92\xc7\x89\xc1\x82\xb5\x82\xdc\x82\xb7\x81\x42",
              "\x90\xaf\x8c\xa9\x82\xcc\x8b\x75", MB_YESNO);
  return 0;
}
