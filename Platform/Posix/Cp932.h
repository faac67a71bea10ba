// Code page 932 <-> UTF-8, for names at the boundary to the POSIX calls. Internal to the layer.
//
// The mapping is the one Windows uses for code page 932 (both directions checked against it,
// including its choice among duplicate codes). Single bytes: 0x00-0x80 are U+0000-U+0080
// (0x5C is the backslash, 0x7E the tilde) and 0xA1-0xDF the half-width katakana U+FF61-U+FF9F.
// A lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it form one double-byte character.
// Bytes 0xA0 and 0xFD-0xFF, undefined double-byte codes and a lead byte without a trail byte
// are not convertible: such a name fails instead of turning into something else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform::Posix {

// Appends the UTF-8 form of `cp932` to `utf8`; false (utf8 unspecified) when a byte sequence
// is not convertible.
bool Cp932ToUtf8(std::string_view cp932, std::string& utf8);

// Appends the code page 932 form of `utf8` to `cp932`; false (cp932 unspecified) when the text is
// not well-formed UTF-8 or has a character that code page 932 lacks.
bool Utf8ToCp932(std::string_view utf8, std::string& cp932);

// Names on disk that are not UTF-8 (written by a program that used code page 932 bytes, say) are
// presented by their bytes when those read as code page 932: true for such a name, which then
// stands for itself on both sides (the path mapping tries it as it is when its converted form
// does not exist). Names that are UTF-8 give false.
bool IsRawCp932Name(std::string_view posixName);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view text);

// The Unicode code point of one double-byte code (lead << 8 | trail), or 0 when undefined.
uint32_t Cp932DoubleByteToUnicode(uint16_t code);

}  // namespace Platform::Posix
