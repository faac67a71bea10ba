// Reading a dialog template (the RT_DIALOG resource data: the classic layout or the extended one)
// into a plain description. Header-only, no dependencies, bounds-checked: the layer's dialog
// manager builds dialogs from it, and tests compare templates of both targets with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Marrowstone::DialogTemplate {

// A name or an ordinal (a window class, a menu, a control's text that names a resource).
struct NameOrId {
  bool isId = false;
  std::uint16_t id = 0;
  std::u16string name;  // when !isId; empty for "none"
  bool operator==(const NameOrId& o) const {
    return isId == o.isId && id == o.id && name == o.name;
  }
};

struct Item {
  std::uint32_t helpId = 0, exStyle = 0, style = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t id = 0;  // a classic template has 16-bit ids (0xFFFF for "no id")
  NameOrId windowClass;  // predefined classes as ordinals: 0x80 button, 0x81 edit, 0x82 static,
                         // 0x83 list box, 0x84 scroll bar, 0x85 combo box
  NameOrId text;
  std::vector<std::uint8_t> extra;  // creation data
};

struct Template {
  bool extended = false;
  std::uint32_t helpId = 0, exStyle = 0, style = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  NameOrId menu, windowClass;
  std::u16string caption;
  bool hasFont = false;  // DS_SETFONT (0x40) or DS_SHELLFONT
  std::uint16_t pointSize = 0, weight = 0;
  std::uint8_t italic = 0, charset = 0;
  std::u16string typeface;
  std::vector<Item> items;
};

namespace Detail {
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}
  bool Ok() const { return m_Ok; }
  std::uint16_t U16() {
    if (!Need(2)) return 0;
    std::uint16_t v = static_cast<std::uint16_t>(m_Data[m_Pos] | m_Data[m_Pos + 1] << 8);
    m_Pos += 2;
    return v;
  }
  std::uint32_t U32() {
    std::uint32_t lo = U16();
    return lo | std::uint32_t{U16()} << 16;
  }
  std::int16_t S16() { return static_cast<std::int16_t>(U16()); }
  std::uint8_t U8() {
    if (!Need(1)) return 0;
    return m_Data[m_Pos++];
  }
  std::u16string String() {
    std::u16string s;
    for (;;) {
      std::uint16_t c = U16();
      if (!m_Ok || c == 0) return s;
      s.push_back(static_cast<char16_t>(c));
    }
  }
  NameOrId NameOrOrdinal() {
    NameOrId r;
    if (!Need(2)) return r;
    std::uint16_t first = static_cast<std::uint16_t>(m_Data[m_Pos] | m_Data[m_Pos + 1] << 8);
    if (first == 0xFFFF) {
      m_Pos += 2;
      r.isId = true;
      r.id = U16();
    } else {
      r.name = String();
    }
    return r;
  }
  void AlignDword() {
    std::size_t aligned = (m_Pos + 3) & ~std::size_t{3};
    if (aligned > m_Size) aligned = m_Size;  // the last item may end unpadded
    m_Pos = aligned;
  }
  bool Bytes(std::vector<std::uint8_t>& out, std::size_t n) {
    if (!Need(n)) return false;
    out.assign(m_Data + m_Pos, m_Data + m_Pos + n);
    m_Pos += n;
    return true;
  }

 private:
  bool Need(std::size_t n) {
    if (!m_Ok || m_Size - m_Pos < n) {
      m_Ok = false;
      return false;
    }
    return true;
  }
  const std::uint8_t* m_Data;
  std::size_t m_Size;
  std::size_t m_Pos = 0;
  bool m_Ok = true;
};
}  // namespace Detail

// Parses `size` bytes of template data. False when the data is cut short anywhere or the
// extended header is malformed; `out` is then unspecified.
inline bool Parse(const void* data, std::size_t size, Template& out) {
  Detail::Reader r(static_cast<const std::uint8_t*>(data), size);
  out = Template{};
  std::uint16_t first = r.U16(), second = r.U16();
  std::size_t count;
  if (first == 1 && second == 0xFFFF) {
    out.extended = true;
    out.helpId = r.U32();
    out.exStyle = r.U32();
    out.style = r.U32();
  } else {
    out.style = first | std::uint32_t{second} << 16;
    out.exStyle = r.U32();
  }
  count = r.U16();
  out.x = r.S16();
  out.y = r.S16();
  out.cx = r.S16();
  out.cy = r.S16();
  out.menu = r.NameOrOrdinal();
  out.windowClass = r.NameOrOrdinal();
  out.caption = r.String();
  if (out.style & 0x40u) {
    out.hasFont = true;
    out.pointSize = r.U16();
    if (out.extended) {
      out.weight = r.U16();
      out.italic = r.U8();
      out.charset = r.U8();
    }
    out.typeface = r.String();
  }
  if (!r.Ok()) return false;
  out.items.reserve(count < 256 ? count : 256);
  for (std::size_t i = 0; i < count; ++i) {
    r.AlignDword();
    Item item;
    if (out.extended) {
      item.helpId = r.U32();
      item.exStyle = r.U32();
      item.style = r.U32();
    } else {
      item.style = r.U32();
      item.exStyle = r.U32();
    }
    item.x = r.S16();
    item.y = r.S16();
    item.cx = r.S16();
    item.cy = r.S16();
    item.id = out.extended ? r.U32() : r.U16();
    item.windowClass = r.NameOrOrdinal();
    item.text = r.NameOrOrdinal();
    std::uint16_t extra = r.U16();
    if (!r.Ok()) return false;
    if (extra != 0) {
      // The count includes itself in the classic layout only when it is not zero.
      std::size_t n = out.extended ? extra : (extra >= 2 ? extra - 2u : 0u);
      if (!r.Bytes(item.extra, n)) return false;
    }
    out.items.push_back(std::move(item));
  }
  return r.Ok();
}

}  // namespace Marrowstone::DialogTemplate
