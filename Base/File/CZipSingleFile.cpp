#include "Base/File/CZipSingleFile.h"

#include <cstring>

#include "Base/File/CNormalFile.h"
#include "Base/File/CPakDirectory.h"
#include "Base/File/FilePaths.h"
#include "Texts/FileTexts.h"

namespace Marrowstone::Base::File {

namespace {

// The header and name field of a single compressed file, read from an opened file.
struct SingleHeader {
  char name[CPakDirectory::kMaxNameField + 1] = {};  // the name field, NUL added
  uint32_t field = 0;                                 // L
  unsigned char tail[8] = {};                         // stored offset and size
};

// Reads the header (and, with `withTail`, the offset and size after the name). The name field
// is at most 252 bytes: a longer one is damage, never a reason to allocate.
bool ReadHeader(CNormalFile& file, SingleHeader& header, bool withTail) {
  unsigned char start[CPakDirectory::kHeaderSize];
  if (file.Read(start, sizeof start, 1) != 1 || !CPakDirectory::IsSingleHeader(start, header.field)) {
    return false;
  }
  if (header.field == 0 || header.field > CPakDirectory::kMaxNameField) return false;
  unsigned char bytes[CPakDirectory::kMaxNameField + 8];
  const uint32_t wanted = header.field + (withTail ? 8 : 0);
  if (file.Read(bytes, wanted, 1) != 1) return false;
  std::memcpy(header.name, bytes, header.field);
  header.name[header.field] = '\0';
  if (withTail) std::memcpy(header.tail, bytes + header.field, 8);
  return true;
}

uint32_t LoadU32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

void CZipSingleFile::SingleFilePath(const std::string& path, std::string& candidate, std::string& name) {
  const std::string full = Paths::GetFullPath(path);
  std::string folder, file;
  Paths::SplitPath(full, folder, file);
  name = Paths::ToLowerAscii(file);
  std::string extension, base;
  Paths::SplitFileName(full, extension, base);
  std::string digits;
  for (char c : extension) digits += Paths::IntToString(static_cast<signed char>(c));
  candidate = Paths::CollapseBackslashes(folder + "\\" + base + digits + ".pak");
}

bool CZipSingleFile::FindSingleFile(const char* path) {
  std::string candidate, name;
  SingleFilePath(path, candidate, name);
  if (!Paths::Exists(candidate)) return false;
  CNormalFile file;
  SingleHeader header;
  if (file.Load(candidate.c_str()) != 1 || !ReadHeader(file, header, false)) return false;
  return Paths::ToLowerAscii(header.name) == name;
}

int CZipSingleFile::_Load(const char* path) {
  std::string candidate, name;
  SingleFilePath(path, candidate, name);
  CNormalFile file;
  SingleHeader header;
  if (file.Load(candidate.c_str()) != 1 || !ReadHeader(file, header, true)) return 0;
  if (Paths::ToLowerAscii(header.name) != name) return 0;
  const uint32_t key = CPakDirectory::Key(header.name, header.field);
  const uint32_t offset = LoadU32(header.tail) ^ key;
  const uint32_t size = LoadU32(header.tail + 4) ^ key;
  return LoadBlob(file, offset, size, Texts::SINGLE_ALLOC_FAILED, path, 0);
}

}  // namespace Marrowstone::Base::File
