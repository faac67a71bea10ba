// wvsprintfA off Windows: the Windows rules (%s %c %d %i %u %x %X %%, the l and h sizes, flags
// - 0 #, width and precision; no floating point), output cut at 1024 characters.
#pragma once

#include <cstdarg>

#include "Platform/Posix/Win32Base.h"

int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments);
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
