/*
 * Finds and loads the single compressed file that stands for a path. SingleFilePath derives the
 * candidate's name. OpenMatching opens the candidate, reads its header and name field, and
 * compares the name with the path's file name in ASCII lower case. LoadMatched then reads the
 * blob's offset and size that follow the name, each XORed with a key computed from the name field,
 * and loads the blob. FindSingleFile, _Load and LoadIfFound differ only in what follows
 * OpenMatching.
 */
#include "Base/File/CZipSingleFile.h"

#include "Base/File/CNormalFile.h"
#include "Base/File/CPakDirectory.h"
#include "Base/File/FilePaths.h"
#include "Platform/Bytes.h"
#include "Texts/FileTexts.h"

namespace Marrowstone::Base::File {

namespace {

// Reads the header and the name field after it. The name field is at most 252 bytes: a longer
// one is damage, never a reason to allocate.
bool ReadHeader(CNormalFile& file, CZipSingleFile::SingleHeader& header) {
  unsigned char start[CPakDirectory::kHeaderSize];
  if (file.Read(start, sizeof start, 1) != 1 || !CPakDirectory::IsSingleHeader(start, header.field)) {
    return false;
  }
  // name holds kMaxNameField + 1 bytes, so even the largest field leaves room for the NUL at
  // header.field.
  if (header.field == 0 || header.field > CPakDirectory::kMaxNameField) return false;
  if (file.Read(header.name, header.field, 1) != 1) return false;
  header.name[header.field] = '\0';
  return true;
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
  // Each byte is taken as signed, so a byte above 0x7F gives a negative number with its minus
  // sign: 0x82 gives "-126".
  for (char c : extension) digits += Paths::IntToString(static_cast<signed char>(c));
  candidate = Paths::CollapseBackslashes(folder + "\\" + base + digits + ".pak");
}

bool CZipSingleFile::OpenMatching(const char* path, CNormalFile& file, SingleHeader& header) {
  std::string candidate, name;
  SingleFilePath(path, candidate, name);
  // The header is read only after a successful open. The file is left just past the name field,
  // which is where LoadMatched expects the blob's place.
  return Paths::OpenIfPresent(file, candidate) == Paths::Presence::Opened && ReadHeader(file, header) &&
         Paths::ToLowerAscii(header.name) == name;
}

int CZipSingleFile::LoadMatched(CNormalFile& file, const SingleHeader& header, const char* path) {
  unsigned char tail[8];
  if (file.Read(tail, sizeof tail, 1) != 1) return 0;
  const uint32_t key = CPakDirectory::Key(header.name, header.field);
  const uint32_t offset = Marrowstone::Bytes::LoadLe32(tail) ^ key;
  const uint32_t size = Marrowstone::Bytes::LoadLe32(tail + 4) ^ key;
  return LoadBlob(file, offset, size, Texts::SINGLE_ALLOC_FAILED, path, 0);
}

bool CZipSingleFile::FindSingleFile(const char* path) {
  CNormalFile file;
  SingleHeader header;
  return OpenMatching(path, file, header);
}

int CZipSingleFile::_Load(const char* path) {
  CNormalFile file;
  SingleHeader header;
  return OpenMatching(path, file, header) ? LoadMatched(file, header, path) : 0;
}

CZipSingleFile::Found CZipSingleFile::LoadIfFound(const char* path) {
  Close();
  CNormalFile file;
  SingleHeader header;
  Found found = Found::No;
  // Any result other than 1 from LoadMatched counts as Failed.
  if (OpenMatching(path, file, header)) found = LoadMatched(file, header, path) == 1 ? Found::Loaded : Found::Failed;
  Rewind();
  return found;
}

}  // namespace Marrowstone::Base::File
