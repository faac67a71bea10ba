// Text helpers of the setup library: lead bytes, numbers, formatting, letter case and slashes.
#include <cstring>

#include "System/SystemQueries.h"

namespace Marrowstone::Setup {

namespace {

// Bytes of the character that starts at i: 2 for a lead byte with a byte after it, else 1.
size_t CharLength(const std::string& text, size_t i) {
  return (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

// A copy in which every single-byte character is mapped; double-byte characters are kept.
template <class Map>
std::string MapSingleBytes(const std::string& text, Map map) {
  std::string out = text;
  for (size_t i = 0; i < out.size();) {
    const size_t length = CharLength(out, i);
    if (length == 1) out[i] = map(out[i]);
    i += length;
  }
  return out;
}

}  // namespace

bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::string IntToString(std::int64_t value) {
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return std::to_string(low);
}

std::string FormatTextV(const char* format, va_list arguments) {
  // wvsprintfA writes at most 1024 bytes; the margin guards against implementations that have
  // been seen to write a few bytes more when a "#" conversion meets the limit.
  char buffer[1024 + 64];
  buffer[0] = '\0';
  wvsprintfA(buffer, format, arguments);
  buffer[sizeof buffer - 1] = '\0';
  std::string text = buffer;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string FormatText(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormatTextV(format, arguments);
  va_end(arguments);
  return text;
}

std::string ToLowerAscii(const std::string& text) {
  return MapSingleBytes(text, [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
}

std::string ToUpperAscii(const std::string& text) {
  return MapSingleBytes(text, [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; });
}

std::string ToBackslashes(const std::string& text) {
  return MapSingleBytes(text, [](char c) { return c == '/' ? '\\' : c; });
}

std::string ToForwardSlashes(const std::string& text) {
  return MapSingleBytes(text, [](char c) { return c == '\\' ? '/' : c; });
}

std::string CollapseBackslashes(const std::string& text) {
  std::string out = text;
  char previous = 0;
  size_t p = 0;
  while (p < out.size()) {
    const size_t length = CharLength(out, p);
    if (length == 1 && out[p] == '\\' && p >= 2 && previous == '\\') {
      out.erase(p, 1);
      if (p >= out.size()) break;
      // The character that moves into place is kept without being examined, so of a run of
      // backslashes every other one goes. It becomes the previous character: a single
      // separator after it ("\\a\b") is no doubled backslash, and a double-byte character is
      // stepped over whole.
      previous = out[p];
      p += CharLength(out, p);
      continue;
    }
    previous = out[p];
    p += length;
  }
  return out;
}

}  // namespace Marrowstone::Setup
