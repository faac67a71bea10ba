/*
 * Converts between code page 932 bytes and UTF-8 for names at the POSIX boundary. Single-byte
 * ranges are mapped by arithmetic, while double-byte characters go through two sorted pair tables,
 * one per direction, searched by Lookup. DecodeUtf8 and IsUtf8 reject the same malformed input
 * (overlong forms, surrogates, values past U+10FFFF), so text IsUtf8 accepts decodes cleanly in
 * Utf8ToCp932. Both conversions stop at the first unconvertible sequence and return false, keeping
 * whatever they had already appended.
 */
#include "Platform/Posix/Cp932.h"

#include <algorithm>

#include "Platform/Posix/WindowsPath.h"

namespace Platform::Posix {

namespace {

// Lookup's binary search needs each table sorted ascending by key.
struct Cp932Pair {
  uint16_t key, value;
};
#include "Platform/Cp932Table.inc"

uint16_t Lookup(const Cp932Pair* begin, const Cp932Pair* end, uint32_t key) {
  // Keys are 16-bit, so a code point past U+FFFF can have no entry; 0 doubles as "not found",
  // which every caller treats as unconvertible.
  if (key > 0xFFFF) return 0;
  const auto found = std::lower_bound(
      begin, end, key, [](const Cp932Pair& pair, uint32_t k) { return pair.key < k; });
  return (found != end && found->key == key) ? found->value : 0;
}

// Writes at most three bytes, enough for every value it gets: bytes up to 0x80, katakana up to
// U+FF9F, or a 16-bit table value.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[i]; 0xFFFFFFFF when malformed (overlong, surrogate,
// truncated or out of range).
uint32_t DecodeUtf8(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char first = byte(i);
  if (first < 0x80) {
    ++i;
    return first;
  }
  size_t length;
  uint32_t cp;
  uint32_t minimum;
  if ((first & 0xE0) == 0xC0) {
    length = 2, cp = first & 0x1F, minimum = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3, cp = first & 0x0F, minimum = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4, cp = first & 0x07, minimum = 0x10000;
  } else {
    return 0xFFFFFFFFu;
  }
  // A sequence cut off by the end of the text is malformed rather than read past the end.
  if (text.size() - i < length) return 0xFFFFFFFFu;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0xFFFFFFFFu;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, and fails.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFFFFFFu;
  i += length;
  return cp;
}

}  // namespace

uint32_t Cp932DoubleByteToUnicode(uint16_t code) {
  return Lookup(std::begin(kCp932ToUnicode), std::end(kCp932ToUnicode), code);
}

bool Cp932ToUtf8(std::string_view cp932, std::string& utf8) {
  utf8.reserve(utf8.size() + cp932.size() * 3 / 2);
  for (size_t i = 0; i < cp932.size();) {
    const auto c = static_cast<unsigned char>(cp932[i]);
    // 0x80 is taken as U+0080 and written as the two UTF-8 bytes C2 80.
    if (c <= 0x80) {
      AppendUtf8(utf8, c);
      ++i;
    } else if (c >= 0xA1 && c <= 0xDF) {
      // Half-width katakana by offset: 0xB1 becomes U+FF61 + 0x10 = U+FF71.
      AppendUtf8(utf8, 0xFF61 + (c - 0xA1));
      ++i;
    } else if (WindowsPath::IsLeadByte(c) && i + 1 < cp932.size()) {
      const uint16_t code = static_cast<uint16_t>(c << 8 | static_cast<unsigned char>(cp932[i + 1]));
      const uint32_t cp = Cp932DoubleByteToUnicode(code);
      if (cp == 0) return false;
      AppendUtf8(utf8, cp);
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

bool Utf8ToCp932(std::string_view utf8, std::string& cp932) {
  cp932.reserve(cp932.size() + utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const uint32_t cp = DecodeUtf8(utf8, i);
    if (cp == 0xFFFFFFFFu) return false;
    if (cp <= 0x80) {
      cp932 += static_cast<char>(cp);
    } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
      // The inverse offset: U+FF71 gives 0xA1 + 0x10 = 0xB1.
      cp932 += static_cast<char>(0xA1 + (cp - 0xFF61));
    } else {
      const uint16_t code =
          Lookup(std::begin(kUnicodeToCp932), std::end(kUnicodeToCp932), cp);
      if (code == 0) return false;
      // Lead byte first, then trail, as the code is laid out (lead << 8 | trail).
      cp932 += static_cast<char>(code >> 8);
      cp932 += static_cast<char>(code & 0xFF);
    }
  }
  return true;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t value;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = value << 6 | (next & 0x3F);
    }
    if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
        (length == 4 && (value < 0x10000 || value > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

bool IsRawCp932Name(std::string_view posixName) {
  std::string ignored;
  // Plain ASCII is UTF-8, so it never counts as a raw name.
  return !IsUtf8(posixName) && Cp932ToUtf8(posixName, ignored);
}

}  // namespace Platform::Posix
