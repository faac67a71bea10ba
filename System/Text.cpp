// Text helpers of the setup library: lead bytes, numbers, formatting, letter case and slashes.
#include <cstring>

#include "Platform/Bytes.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Setup {

namespace {

using Bytes::CharLength;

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

bool IsLeadByte(unsigned char byte) { return Bytes::IsLeadByte(byte); }

std::string IntToString(std::int64_t value) {
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return std::to_string(low);
}

size_t FormatLineV(char* buffer, size_t size, const char* format, va_list arguments) {
  buffer[0] = '\0';
  wvsprintfA(buffer, format, arguments);
  buffer[size - 1] = '\0';
  size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] == '\n') buffer[--length] = '\0';
  return length;
}

std::string FormatTextV(const char* format, va_list arguments) {
  char buffer[kFormatBufferSize];
  return std::string(buffer, FormatLineV(buffer, sizeof buffer, format, arguments));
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
