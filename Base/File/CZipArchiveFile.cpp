#include "Base/File/CZipArchiveFile.h"

#include "Base/File/CNormalFile.h"
#include "Base/File/CPakIndex.h"
#include "Base/File/FilePaths.h"
#include "Texts/FileTexts.h"

namespace Marrowstone::Base::File {

namespace {

// The walk of SplitArchivePath; `found` (candidate) says whether a candidate is there.
template <typename Found>
bool WalkArchivePath(const std::string& path, std::string& archive, std::string& member, Found found) {
  std::string current = path;
  for (;;) {
    const std::string parent = Paths::GetParentDirectory(current);
    if (parent == current) return false;
    const std::string candidate = parent + ".pak";
    if (found(candidate)) {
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

}  // namespace

bool CZipArchiveFile::SplitArchivePath(const std::string& path, std::string& archive,
                                       std::string& member) {
  return WalkArchivePath(path, archive, member, [](const std::string& candidate) { return Paths::Exists(candidate); });
}

int CZipArchiveFile::_Load(const char* path) {
  // Each candidate is opened as it is looked for; the one found stays open.
  CNormalFile archive;
  std::string archivePath, memberName;
  const bool found = WalkArchivePath(path, archivePath, memberName, [&archive](const std::string& candidate) {
    const Paths::Presence presence = Paths::OpenIfPresent(archive, candidate);
    return presence == Paths::Presence::Opened || presence == Paths::Presence::Present;
  });
  if (!found || !archive.IsOpen()) return 0;

  const std::string member = Paths::ToLowerAscii(Paths::CollapseBackslashes(Paths::ToBackslashes(memberName)));
  const std::string memberSlash = Paths::ToForwardSlashes(member);

  // The directory, walked once per archive (see CPakIndex); null when the archive is unusable.
  const auto index = CPakIndex::Get(archivePath, archive);
  if (index == nullptr) return 0;
  CPakIndex::Blob blob;
  if (!index->Find(member, memberSlash, blob)) return -1;
  return LoadBlob(archive, blob.offset, blob.size, Texts::ARCHIVE_ALLOC_FAILED, path, -1);
}

}  // namespace Marrowstone::Base::File
