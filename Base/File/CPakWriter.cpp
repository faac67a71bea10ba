/*
 * The writer builds ".pak" bytes in memory, in the layout the readers expect. MakeBlob turns file
 * contents into a compressed, size-tagged, scrambled blob. AppendEntry lays out one directory
 * entry with its offset and size XORed by the name key. BuildArchive sizes the directory before
 * making any blob, so it knows where the first blob starts. BuildSingle reuses the entry layout as
 * the header of a lone file, with its offset pointing straight after that header.
 */
#include "Base/File/CPakWriter.h"

#include <zlib.h>

#include <cstring>

namespace Marrowstone::Base::File {

namespace {

const char kArchiveMagic[] = "VELTPACK4A";
const char kSingleMagic[] = "VELTPACK4S";

void AppendU32(std::string& out, uint32_t value) {
  // Least significant byte first, matching LoadLe32 in the reader.
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Name field length: the name and its terminating NUL.
uint32_t FieldLength(const std::string& name) { return static_cast<uint32_t>(name.size() + 1); }

// The layout is the field length, the name, a NUL, then offset and size each XORed with the key.
// CPakDirectory::Next reads exactly this layout.
void AppendEntry(std::string& out, const std::string& name, uint32_t offset, uint32_t size) {
  const uint32_t key = CPakWriter::Key(name);
  AppendU32(out, FieldLength(name));
  out.append(name);
  out += '\0';
  AppendU32(out, offset ^ key);
  AppendU32(out, size ^ key);
}

}  // namespace

bool CPakWriter::MakeBlob(const void* data, size_t size, int level, std::string& blob) {
  blob.clear();
  // The 64-byte margin and the level range of -1..9 keep both the input size and zlib's level
  // argument valid.
  if (size > 0xFFFFFFFFu - 64 || level < -1 || level > 9) return false;
  const uLong bound = compressBound(static_cast<uLong>(size));
  // The bound plus the 4-byte size trailer must still fit a 32-bit blob size.
  if (static_cast<uint64_t>(bound) + 4 > 0xFFFFFFFFu) return false;
  blob.resize(bound + 4);
  // On input this holds the buffer room; compress2 replaces it with the compressed length.
  uLongf length = bound;
  // zlib wants a non-null source even for no bytes.
  static const Bytef kNothing = 0;
  const Bytef* source = size ? static_cast<const Bytef*>(data) : &kNothing;
  if (compress2(reinterpret_cast<Bytef*>(&blob[0]), &length, source, static_cast<uLong>(size),
                level) != Z_OK) {
    blob.clear();
    return false;
  }
  // The blob is trimmed to the real compressed length before the uncompressed size is appended
  // after it.
  blob.resize(length);
  AppendU32(blob, static_cast<uint32_t>(size));
  // Scramble: byte i (i < 32) XOR k(i), k(0) = (S >> 3) + 0x22, k(i + 1) = k(i) << 3, all mod 256.
  const uint32_t total = static_cast<uint32_t>(blob.size());
  // Here S is the blob size with trailer. For a 100-byte blob, k is 12 + 34 = 46, then 112, 128,
  // then 0. From byte 3 on, the XOR leaves the bytes as they are.
  unsigned k = ((total >> 3) + 0x22) & 0xFF;
  for (uint32_t i = 0; i < total && i < 32; ++i) {
    blob[i] = static_cast<char>(static_cast<unsigned char>(blob[i]) ^ k);
    k = (k << 3) & 0xFF;
  }
  return true;
}

uint32_t CPakWriter::Key(const std::string& name) {
  uint32_t key = 0;
  for (char c : name) {
    // Stopping at a NUL matches CPakDirectory::Key, which sums only up to the first NUL.
    if (c == '\0') break;
    key += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  }
  return key;
}

bool CPakWriter::IsStorableName(const std::string& name) {
  // The field includes the NUL, so names of 1 to 251 bytes pass.
  return !name.empty() && name.find('\0') == std::string::npos &&
         FieldLength(name) <= kMaxNameField;
}

uint64_t CPakWriter::DirectorySize(const std::vector<std::string>& names) {
  uint64_t size = 4;  // the terminating zero
  // Each entry costs 4 + name + 1 + 8 bytes; "a.txt" takes 18, plus 4 for the terminating zero.
  for (const auto& name : names) size += 4 + uint64_t{FieldLength(name)} + 8;
  return size;
}

std::string CPakWriter::ArchiveHeader(uint32_t directorySize) {
  std::string header(kArchiveMagic, 10);
  AppendU32(header, directorySize);
  return header;
}

std::string CPakWriter::Directory(const std::vector<Member>& members) {
  std::string directory;
  for (const auto& member : members) AppendEntry(directory, member.name, member.offset, member.size);
  AppendU32(directory, 0);
  return directory;
}

bool CPakWriter::BuildArchive(const std::vector<std::pair<std::string, std::string>>& files,
                              int level, std::string& archive) {
  archive.clear();
  std::vector<std::string> names;
  for (const auto& file : files) {
    if (!IsStorableName(file.first)) return false;
    names.push_back(file.first);
  }
  const uint64_t directorySize = DirectorySize(names);
  // Blobs start right after the 14-byte header and the directory, so offsets are known before any
  // blob is made.
  uint64_t offset = kHeaderSize + directorySize;
  std::vector<Member> members;
  std::string blobs;
  for (const auto& file : files) {
    std::string blob;
    if (!MakeBlob(file.second.data(), file.second.size(), level, blob)) return false;
    // Each blob must end below 4 GiB, because offsets and sizes are 32-bit.
    if (offset + blob.size() > 0xFFFFFFFFu) return false;
    members.push_back({file.first, static_cast<uint32_t>(offset), static_cast<uint32_t>(blob.size())});
    offset += blob.size();
    blobs += blob;
  }
  // Header, directory and blobs are concatenated in that order, with each blob at the offset
  // recorded for it.
  archive = ArchiveHeader(static_cast<uint32_t>(directorySize)) + Directory(members) + blobs;
  return true;
}

std::string CPakWriter::SingleHeader(const std::string& fileName, uint32_t blobSize) {
  std::string header(kSingleMagic, 10);
  // The blob follows the 10-byte magic, the 4-byte length, the name field and 8 bytes of offset
  // and size; for "a.txt" that is offset 14 + 6 + 8 = 28.
  const uint32_t offset = kHeaderSize + FieldLength(fileName) + 8;
  AppendEntry(header, fileName, offset, blobSize);
  return header;
}

bool CPakWriter::BuildSingle(const std::string& fileName, const std::string& contents, int level,
                             std::string& single) {
  single.clear();
  if (!IsStorableName(fileName)) return false;
  std::string blob;
  if (!MakeBlob(contents.data(), contents.size(), level, blob)) return false;
  // The same 4 GiB limit as in BuildArchive, applied to header plus blob.
  if (uint64_t{kHeaderSize} + FieldLength(fileName) + 8 + blob.size() > 0xFFFFFFFFu) return false;
  single = SingleHeader(fileName, static_cast<uint32_t>(blob.size())) + blob;
  return true;
}

std::string CPakWriter::SingleFileName(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  // Only the last dot splits: "a.b.txt" gives base "a.b" and "a.b116120116.pak", and "x." gives
  // "x.pak".
  const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
  std::string name = base;
  // Bytes of 0x80 and above print as negative numbers, such as "-125".
  for (char c : extension) name += std::to_string(static_cast<int>(static_cast<signed char>(c)));
  return name + ".pak";
}

}  // namespace Marrowstone::Base::File
