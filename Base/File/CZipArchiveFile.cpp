#include "Base/File/CZipArchiveFile.h"

#include "Base/File/CNormalFile.h"
#include "Base/File/CPakDirectory.h"
#include "Base/File/FilePaths.h"
#include "Base/File/RawBlock.h"
#include "Texts/FileTexts.h"

namespace Marrowstone::Base::File {

bool CZipArchiveFile::SplitArchivePath(const std::string& path, std::string& archive,
                                       std::string& member) {
  std::string current = path;
  for (;;) {
    const std::string parent = Paths::GetParentDirectory(current);
    if (parent == current) return false;
    const std::string candidate = parent + ".pak";
    if (Paths::Exists(candidate)) {
      const std::string full = Paths::GetFullPath(path);
      const size_t start = candidate.size() - 3;
      if (start > full.size()) return false;
      archive = candidate;
      member = full.substr(start);
      return true;
    }
    current = candidate;
  }
}

namespace {

// The directory of an opened archive, as one raw block.
class DirectoryBlock {
 public:
  explicit DirectoryBlock(uint32_t size) : m_Bytes(static_cast<unsigned char*>(AllocRawBlock(size))) {}
  ~DirectoryBlock() { FreeRawBlock(m_Bytes); }
  DirectoryBlock(const DirectoryBlock&) = delete;
  DirectoryBlock& operator=(const DirectoryBlock&) = delete;
  unsigned char* Get() const { return m_Bytes; }

 private:
  unsigned char* m_Bytes;
};

}  // namespace

int CZipArchiveFile::_Load(const char* path) {
  std::string archivePath, memberName;
  if (!SplitArchivePath(path, archivePath, memberName)) return 0;
  CNormalFile archive;
  if (archive.Load(archivePath.c_str()) != 1) return 0;

  const std::string member = Paths::ToLowerAscii(Paths::CollapseBackslashes(Paths::ToBackslashes(memberName)));
  const std::string memberSlash = Paths::ToForwardSlashes(member);

  unsigned char header[CPakDirectory::kHeaderSize];
  uint32_t directorySize = 0;
  if (archive.Read(header, sizeof header, 1) != 1 || !CPakDirectory::IsArchiveHeader(header, directorySize)) {
    return 0;
  }
  // A directory larger than the file lies: refuse it before allocating.
  const uint32_t fileSize = archive.GetSize();
  if (directorySize == 0 || fileSize == 0xFFFFFFFFu ||
      uint64_t{directorySize} > uint64_t{fileSize} - sizeof header) {
    return 0;
  }
  DirectoryBlock directory(directorySize);
  if (directory.Get() == nullptr || archive.Read(directory.Get(), directorySize, 1) != 1) return 0;

  uint32_t position = 0;
  CPakDirectory::Entry entry;
  for (;;) {
    const auto status = CPakDirectory::Next(directory.Get(), directorySize, position, entry);
    // The end of the directory, or damage that hides whatever follows: the member is not there.
    if (status == CPakDirectory::Status::End || status == CPakDirectory::Status::Damaged) return -1;
    if (status != CPakDirectory::Status::Entry) continue;
    const std::string name = Paths::ToLowerAscii(std::string(entry.name, entry.nameLength));
    if (name == member || name == memberSlash) break;
  }
  return LoadBlob(archive, entry.offset, entry.size, Texts::ARCHIVE_ALLOC_FAILED, path, -1);
}

}  // namespace Marrowstone::Base::File
