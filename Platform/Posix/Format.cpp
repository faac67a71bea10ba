// wvsprintfA and wsprintfA on POSIX, with the Windows rules and their quirks (see Win32Format.h).
#include <cstdint>
#include <cstring>
#include <string>

#include "Platform/Posix/Cp932.h"
#include "Platform/Posix/Win32Format.h"

namespace {

constexpr size_t kMaxCharacters = 1023;  // 1024 bytes with the terminating NUL

enum class Type { Char, WideChar, String, WideString, Signed, Unsigned, Hex, Unknown };
enum class Size { Default, Long, Short, Wide, Int64, Pointer };

struct Directive {
  bool left = false;
  bool prefix = false;
  bool zeroPad = false;
  bool upper = false;
  uint32_t width = 0;
  uint32_t precision = 0;
  Size size = Size::Default;
  Type type = Type::Unknown;
};

uint32_t ParseNumber(const char*& p) {
  // Wraps at 2^32 as the Windows parser does.
  uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
  return value;
}

// Parses what follows '%'. The conversion letter is consumed only when it is known; an unknown
// one is then copied as ordinary text.
Directive ParseDirective(const char*& p) {
  Directive directive;
  // The flags are taken in this order only, each at most once.
  if (*p == '-') {
    directive.left = true;
    ++p;
  }
  if (*p == '#') {
    directive.prefix = true;
    ++p;
  }
  if (*p == '0') {
    directive.zeroPad = true;
    ++p;
  }
  directive.width = ParseNumber(p);
  if (*p == '.') {
    ++p;
    directive.precision = ParseNumber(p);
  }
  if (*p == 'l') {
    directive.size = Size::Long;
    ++p;
  } else if (*p == 'h') {
    directive.size = Size::Short;
    ++p;
  } else if (*p == 'w') {
    directive.size = Size::Wide;
    ++p;
  } else if (*p == 'I') {
    if (p[1] == '6' && p[2] == '4') {
      directive.size = Size::Int64;
      p += 3;
    } else if (p[1] == '3' && p[2] == '2') {
      p += 3;
    } else {
      directive.size = Size::Pointer;
      ++p;
    }
  }
  const bool wide = directive.size == Size::Long || directive.size == Size::Wide;
  switch (*p) {
    case 'c': directive.type = wide ? Type::WideChar : Type::Char; break;
    case 'C': directive.type = directive.size == Size::Short ? Type::Char : Type::WideChar; break;
    case 's': directive.type = wide ? Type::WideString : Type::String; break;
    case 'S': directive.type = directive.size == Size::Short ? Type::String : Type::WideString; break;
    case 'd':
    case 'i': directive.type = Type::Signed; break;
    case 'u': directive.type = Type::Unsigned; break;
    case 'x': directive.type = Type::Hex; break;
    case 'X':
      directive.type = Type::Hex;
      directive.upper = true;
      break;
    case 'p':
      directive.type = Type::Hex;
      directive.upper = true;
      directive.zeroPad = true;
      directive.width = 2 * sizeof(void*);
      directive.size = Size::Pointer;
      break;
    default: return directive;  // unknown: not consumed
  }
  ++p;
  return directive;
}

// The code page 932 bytes of one UTF-16 unit; '?' when it has none.
std::string WideToCp932(uint32_t unit) {
  unit &= 0xFFFF;
  std::string utf8;
  if (unit < 0x80) {
    utf8 += static_cast<char>(unit);
  } else if (unit < 0x800) {
    utf8 += static_cast<char>(0xC0 | (unit >> 6));
    utf8 += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    utf8 += static_cast<char>(0xE0 | (unit >> 12));
    utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (unit & 0x3F));
  }
  std::string cp932;
  if (!Platform::Posix::Utf8ToCp932(utf8, cp932)) return "?";
  return cp932;
}

std::string Digits(uint64_t value, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[24];
  size_t count = 0;
  do {
    reversed[count++] = digits[value % base];
    value /= base;
  } while (value);
  std::string out;
  while (count) out += reversed[--count];
  return out;
}

// One conversion, already limited to `room` characters.
std::string Convert(const Directive& given, va_list& arguments, size_t room) {
  Directive directive = given;
  if (directive.left) directive.zeroPad = false;
  const uint32_t width = directive.width > room ? static_cast<uint32_t>(room) : directive.width;
  uint32_t precision = directive.precision;
  std::string body;   // the characters proper (text, or number with its sign)
  std::string prefix; // "0x" of a hex number
  size_t length = 0;  // characters of body that are shown

  switch (directive.type) {
    case Type::Char:
      body.assign(1, static_cast<char>(va_arg(arguments, int)));
      length = 1;
      precision = 1;
      break;
    case Type::WideChar:
      body = WideToCp932(static_cast<uint32_t>(va_arg(arguments, int)));
      length = body.size() > room ? room : body.size();
      precision = static_cast<uint32_t>(length);
      break;
    case Type::String:
    case Type::WideString: {
      if (directive.type == Type::String) {
        const char* text = va_arg(arguments, const char*);
        body = text ? text : "(null)";
      } else {
        const WCHAR* text = va_arg(arguments, const WCHAR*);
        if (!text) {
          body = "(null)";
        } else {
          for (; *text; ++text) body += WideToCp932(static_cast<uint32_t>(*text));
        }
      }
      // A precision of 0 (also "%.s") means the whole string.
      length = body.size();
      if (directive.precision != 0 && length > directive.precision) length = directive.precision;
      if (length > room) length = room;
      precision = static_cast<uint32_t>(length);
      break;
    }
    case Type::Signed:
    case Type::Unsigned:
    case Type::Hex: {
      uint64_t value;
      bool negative = false;
      if (directive.size == Size::Int64) {
        const int64_t v = va_arg(arguments, long long);
        negative = directive.type == Type::Signed && v < 0;
        value = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      } else if (directive.size == Size::Pointer) {
        const intptr_t v = va_arg(arguments, intptr_t);
        negative = directive.type == Type::Signed && v < 0;
        value = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uintptr_t>(v);
      } else {
        // The h and l sizes change nothing: the argument is an int either way.
        const int32_t v = va_arg(arguments, int);
        negative = directive.type == Type::Signed && v < 0;
        value = negative ? 0 - static_cast<uint64_t>(static_cast<int64_t>(v))
                         : static_cast<uint32_t>(v);
      }
      body = (negative ? "-" : "") + Digits(value, directive.type == Type::Hex ? 16 : 10, directive.upper);
      length = body.size() > room ? room : body.size();
      // The precision counts the sign, and never shrinks the number.
      if (precision < length) precision = static_cast<uint32_t>(length);
      if (precision > room) precision = static_cast<uint32_t>(room);
      if (directive.zeroPad && width > precision) precision = width;
      // The prefix comes on top of width and precision, and only while 3 characters are left.
      if (directive.type == Type::Hex && directive.prefix && room > 2) prefix = directive.upper ? "0X" : "0x";
      break;
    }
    case Type::Unknown:
      break;
  }

  std::string out;
  const size_t padding = width > precision ? width - precision : 0;
  if (!directive.left) out.append(padding, ' ');
  switch (directive.type) {
    case Type::Unknown:
      return out;
    case Type::Signed:
    case Type::Unsigned:
    case Type::Hex: {
      out += prefix;
      const size_t sign = body[0] == '-' ? 1 : 0;
      out.append(sign, '-');
      out.append(precision - length, '0');
      out.append(body, sign, length - sign);
      break;
    }
    default:
      out.append(body, 0, length);
      break;
  }
  if (directive.left) out.append(padding, ' ');
  // Only the "0x" prefix can take the conversion past the room left; it is cut there.
  if (out.size() > room) out.resize(room);
  return out;
}

}  // namespace

int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments) {
  if (!buffer || !format) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  va_list args;
  va_copy(args, arguments);
  size_t written = 0;
  const char* p = format;
  while (*p && written < kMaxCharacters) {
    if (*p != '%') {
      buffer[written++] = *p++;
      continue;
    }
    ++p;
    if (*p == '%') {
      buffer[written++] = '%';
      ++p;
      continue;
    }
    const Directive directive = ParseDirective(p);
    const std::string piece = Convert(directive, args, kMaxCharacters - written);
    std::memcpy(buffer + written, piece.data(), piece.size());
    written += piece.size();
  }
  va_end(args);
  buffer[written] = '\0';
  // Output that reaches the limit is reported as 1024, the size of the buffer.
  return written >= kMaxCharacters ? static_cast<int>(kMaxCharacters + 1) : static_cast<int>(written);
}

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = wvsprintfA(buffer, format, arguments);
  va_end(arguments);
  return result;
}
