// ".pak" bytes written out by hand from the format description, independent of the writer, so
// that the writer and the readers cannot share one mistake. Keys are worked out in the comments.
#pragma once

#include <cstdint>
#include <string>

namespace HandPak {

inline std::string U32(uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
}

inline std::string Bytes(std::initializer_list<unsigned> bytes) {
  std::string out;
  for (unsigned b : bytes) out += static_cast<char>(b);
  return out;
}

// "Hello, pak!\n": zlib stream of 20 bytes, then U = 12; S = 24.
// k(0) = (24 >> 3) + 0x22 = 0x25, k(1) = 0x28, k(2) = 0x40: 78 DA F3 -> 5D F2 B3.
inline const std::string kHelloText = "Hello, pak!\n";
inline std::string HelloBlob() {
  return Bytes({0x5D, 0xF2, 0xB3, 0x48, 0xCD, 0xC9, 0xC9, 0xD7, 0x51, 0x28, 0x48, 0xCC, 0x56, 0xE4,
                0x02, 0x00, 0x1A, 0x74, 0x03, 0xA8}) +
         U32(12);
}
// The same blob before scrambling.
inline std::string HelloStream() {
  return Bytes({0x78, 0xDA, 0xF3, 0x48, 0xCD, 0xC9, 0xC9, 0xD7, 0x51, 0x28, 0x48, 0xCC, 0x56, 0xE4,
                0x02, 0x00, 0x1A, 0x74, 0x03, 0xA8});
}

// "abc": stream of 11 bytes, U = 3; S = 15. k = 0x23, 0x18, 0xC0: 78 DA 4B -> 5B C2 8B.
inline std::string AbcBlob() {
  return Bytes({0x5B, 0xC2, 0x8B, 0x4C, 0x4A, 0x06, 0x00, 0x02, 0x4D, 0x01, 0x27}) + U32(3);
}

// "": stream of 8 bytes, U = 0; S = 12. k = 0x23, 0x18, 0xC0: 78 DA 03 -> 5B C2 C3.
inline std::string EmptyBlob() {
  return Bytes({0x5B, 0xC2, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x01}) + U32(0);
}

// One directory entry; `field` is the name with its NUL (or without, to break it), `key` worked
// out by hand.
inline std::string Entry(const std::string& field, uint32_t key, uint32_t offset, uint32_t size) {
  return U32(static_cast<uint32_t>(field.size())) + field + U32(offset ^ key) + U32(size ^ key);
}

inline std::string ArchiveHeader(uint32_t directorySize) {
  return std::string("VELTPACK4A") + U32(directorySize);
}

// Keys (bytes summed as signed 8-bit values):
//   "sub/file.txt"    1191      "SUB\FILE.TXT"  916      "init.ini"  802
//   "\x83\x41.txt"     338  (0x83 counts -125; unsigned it would be 594)
//   "\x82\x60.txt"     368      "a.txt"          495     "cfg\init.ini" 1198
constexpr uint32_t kKeySubFile = 1191, kKeySubFileUpper = 916, kKeyInit = 802, kKeyKanaA = 338,
                   kKeyWideA = 368, kKeyA = 495, kKeyCfgInit = 1198;

// An archive of the given entries (directory = entries + terminator), blobs appended after it in
// the order given; offsets in the entries must match that layout.
inline std::string Archive(const std::string& entries, const std::string& blobs) {
  const std::string directory = entries + U32(0);
  return ArchiveHeader(static_cast<uint32_t>(directory.size())) + directory + blobs;
}

// A single compressed file for `field` (name with NUL) holding `blob` right after its header.
inline std::string Single(const std::string& field, uint32_t key, const std::string& blob) {
  const uint32_t offset = 14 + static_cast<uint32_t>(field.size()) + 8;
  return std::string("VELTPACK4S") + Entry(field, key, offset, static_cast<uint32_t>(blob.size())) +
         blob;
}

}  // namespace HandPak
