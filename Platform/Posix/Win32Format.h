// wvsprintfA off Windows, with the Windows rules (those of user32's formatter, quirks included).
//
// Conversions: %c %s %d %i %u %x %X %p and %% ; %C and %S (and %lc, %ls, %wc, %ws) take UTF-16
// units and write their code page 932 bytes ('?' for units without one); %hc and %hs are narrow.
// A null string argument prints "(null)". No floating point: %f, %e, %o, %+d and any other
// letter are unknown conversions. An unknown conversion letter is not consumed: it and the text
// after it are copied as they are, after any width padding its directive asked for
// ("%y" gives "y", "%5%" gives five blanks). A lone '%' at the end of the format prints nothing.
//
// Specification: '%' [-] [#] [0] [width] [.precision] [size] letter, the flags only in that order.
//   - left-aligns (and cancels 0). # gives hex numbers a 0x / 0X prefix, written before the zero
//   padding and on top of the width ("%#8x" of 255 is "      0xff", ten characters); # is
//   ignored by other conversions. 0 pads numbers with zeros up to the width (never strings or
//   characters). Width and precision are decimal numbers (no '*'); they wrap at 2^32.
//   Precision: for strings the maximum length, where 0 (also "%.s") means the whole string; for
//   numbers the minimum number of characters, the minus sign included ("%.5d" of -42 is
//   "-0042"); ignored for characters.
//   Sizes: l and h change nothing for numbers (the argument is an int); I64 takes a 64-bit
//   argument, I a pointer-sized one, I32 an int; l and w make c and s wide, h makes C and S
//   narrow. Only one size letter is read ("%lld" prints "ld").
//
// Limit: at most 1023 characters are written, then the NUL (1024 bytes). A conversion that meets
// the limit is cut: its width and precision shrink to the room left and its text is cut there.
// Return value: the number of characters written without the NUL, except that output reaching
// 1023 characters returns 1024. Unlike some implementations, the "0x" prefix near the limit
// never takes the output past 1023 characters.
// A null buffer or format writes nothing and returns 0 with ERROR_INVALID_PARAMETER.
#pragma once

#include <cstdarg>

#include "Platform/Posix/Win32Base.h"

int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments);
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
