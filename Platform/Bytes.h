// Byte-level rules that every layer shares: code page 932 (Shift-JIS) character boundaries and
// little-endian fields of the file formats. Header-only, no dependencies, usable from the Win32
// layer up to the tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Marrowstone::Bytes {

// A Shift-JIS lead byte: it and the byte after it are one character, so a trail byte equal to
// '\\', '/', a blank, a comma or a line feed is never taken for one.
constexpr bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
constexpr bool IsLeadByte(char c) { return IsLeadByte(static_cast<unsigned char>(c)); }

// Bytes of the character at text[i]: 2 for a lead byte with a byte after it, otherwise 1 (a lead
// byte at the very end of a text is a character of its own; nothing reads past the end).
constexpr std::size_t CharLength(std::string_view text, std::size_t i) {
  return IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
}

// Little-endian unsigned fields.
inline std::uint32_t LoadLe32(const void* at) {
  const unsigned char* p = static_cast<const unsigned char*>(at);
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
inline void StoreLe32(void* at, std::uint32_t value) {
  unsigned char* p = static_cast<unsigned char*>(at);
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
  p[2] = static_cast<unsigned char>(value >> 16);
  p[3] = static_cast<unsigned char>(value >> 24);
}

// A text that is safe to print on a terminal: control bytes (0x00-0x1F, 0x7F) become "\xNN", so
// that a name or record text cannot move the cursor, set the title or split a line. Shift-JIS
// characters pass unchanged (no trail byte is a control byte).
inline std::string EscapeControls(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace Marrowstone::Bytes
