/*
 * These helpers read the ".pak" formats without copying anything. The two header checks share a
 * 9-byte stem followed by a kind byte, then a 32-bit length. Next decodes one directory entry at a
 * caller-held position, and callers call it repeatedly until End or Damaged. Offsets and sizes are
 * stored XORed with a key derived from the entry's own name.
 */
#include "Base/File/CPakDirectory.h"

#include <cstring>

#include "Platform/Bytes.h"

namespace Marrowstone::Base::File {

namespace {

using Marrowstone::Bytes::LoadLe32;

bool HasMagic(const unsigned char* header, char kind) {
  static const char kStem[] = "VELTPACK4";
  // Reads 10 bytes of `header`: the stem without its terminator, then the kind byte.
  return std::memcmp(header, kStem, 9) == 0 && header[9] == static_cast<unsigned char>(kind);
}

}  // namespace

bool CPakDirectory::IsArchiveHeader(const unsigned char* header, uint32_t& directorySize) {
  if (!HasMagic(header, 'A')) return false;
  // The length sits little-endian at bytes 10 to 13, which makes up the 14-byte header.
  directorySize = LoadLe32(header + 10);
  return true;
}

bool CPakDirectory::IsSingleHeader(const unsigned char* header, uint32_t& nameField) {
  if (!HasMagic(header, 'S')) return false;
  nameField = LoadLe32(header + 10);
  return true;
}

CPakDirectory::Status CPakDirectory::Next(const unsigned char* directory, uint32_t size,
                                          uint32_t& position, Entry& entry) {
  // Checking `position > size` first keeps `size - position` from wrapping.
  if (position > size || size - position < 4) return Status::Damaged;
  const uint32_t field = LoadLe32(directory + position);
  if (field == 0) return Status::End;
  // 64-bit so that a lying length cannot wrap around.
  const uint64_t end = uint64_t{position} + 4 + field + 8;
  // Entry layout: 4-byte field length, the name field, then 8 bytes for offset and size. For
  // example, field 5 at position 0 gives end 17.
  if (end > size) return Status::Damaged;
  const unsigned char* name = directory + position + 4;
  const unsigned char* afterName = name + field;
  // The position is advanced before the rejection checks, so a Rejected entry is still skipped.
  position = static_cast<uint32_t>(end);
  // The search is limited to the field's own bytes, so a name without NUL is never read past.
  const void* nul = std::memchr(name, 0, field);
  if (field > kMaxNameField || nul == nullptr) return Status::Rejected;
  entry.name = reinterpret_cast<const char*>(name);
  entry.nameLength = static_cast<size_t>(static_cast<const unsigned char*>(nul) - name);
  entry.key = Key(entry.name, entry.nameLength);
  // Both values are decoded by XOR with the name's key, as AppendEntry in the writer encodes them.
  entry.offset = LoadLe32(afterName) ^ entry.key;
  entry.size = LoadLe32(afterName + 4) ^ entry.key;
  return Status::Entry;
}

uint32_t CPakDirectory::Key(const char* name, size_t length) {
  uint32_t key = 0;
  for (size_t i = 0; i < length && name[i] != '\0'; ++i) {
    // Bytes are added as signed values: "ab" gives 97 + 98 = 195, and a byte 0x80 adds -128 modulo
    // 2^32.
    key += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(name[i])));
  }
  return key;
}

bool CPakDirectory::BlobInFile(uint32_t offset, uint32_t size, uint64_t fileSize) {
  // The 64-bit sum keeps a huge offset from wrapping to a small end.
  return uint64_t{offset} + size <= fileSize;
}

}  // namespace Marrowstone::Base::File
