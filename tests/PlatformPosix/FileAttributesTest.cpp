// The hidden and system marks that the layer keeps in an extended attribute, and what it
// remembers of them between calls: a mark changed behind the layer's back (by another program,
// another name of the same file, or a new file in the old one's place) is reported at once by
// every call that reports attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Posix/FolderNames.h"
#include "Platform/Posix/PathMap.h"
#include "PlatformPosix/SettledNow.h"
#include "common/TestSupport.h"

namespace {

using TestSupport::TempDir;

constexpr char kXattr[] = "user.mswin32.attributes";

using LayerTest::Nanoseconds;
using LayerTest::Posix;
using LayerTest::SettledNow;

// The attributes of `name` in `dir` as each call reports them: the attribute query, a search for
// the name, the folder's listing, and an open handle.
std::vector<DWORD> Reported(const TempDir& dir, const std::string& name) {
  const std::string path = dir / name;
  std::vector<DWORD> reported;
  reported.push_back(GetFileAttributesA(path.c_str()));
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(path.c_str(), &data);
  reported.push_back(search == INVALID_HANDLE_VALUE ? INVALID_FILE_ATTRIBUTES : data.dwFileAttributes);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  DWORD listed = INVALID_FILE_ATTRIBUTES;
  search = FindFirstFileA((dir / "*").c_str(), &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (name == data.cFileName) listed = data.dwFileAttributes;
    } while (FindNextFileA(search, &data));
    FindClose(search);
  }
  reported.push_back(listed);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION information = {};
  const bool informed = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &information);
  reported.push_back(informed ? information.dwFileAttributes : INVALID_FILE_ATTRIBUTES);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return reported;
}

std::vector<DWORD> Everywhere(DWORD attributes) { return std::vector<DWORD>(4, attributes); }

TEST(KnownAttributes, MarksChangedBehindTheLayerAreSeenAtOnce) {
  TempDir dir;
  const std::string root = Posix(dir.Path());
  const DWORD kArchive = FILE_ATTRIBUTE_ARCHIVE;
  const DWORD kHidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  const DWORD kSystem = FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  for (const char* name : {"plain", "hidden", "linked", "replaced"}) std::ofstream(root + "/" + name) << "x";
  ASSERT_EQ(0, link((root + "/linked").c_str(), (root + "/other").c_str()));
  ASSERT_TRUE(SetFileAttributesA((dir / "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA((dir / "replaced").c_str(), FILE_ATTRIBUTE_HIDDEN));

  const SettledNow settled({root + "/plain", root + "/hidden", root + "/linked", root + "/replaced"},
                           root + "/probe");
  // Read twice: the second time from what the layer remembers.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Everywhere(kArchive), Reported(dir, "plain"));
    EXPECT_EQ(Everywhere(kHidden), Reported(dir, "hidden"));
    EXPECT_EQ(Everywhere(kArchive), Reported(dir, "linked"));
    EXPECT_EQ(Everywhere(kHidden), Reported(dir, "replaced"));
  }

  // Changes as another program makes them, without the layer.
  ASSERT_EQ(0, setxattr((root + "/plain").c_str(), kXattr, "0x2", 3, 0));
  ASSERT_EQ(0, removexattr((root + "/hidden").c_str(), kXattr));
  ASSERT_EQ(0, setxattr((root + "/other").c_str(), kXattr, "0x4", 3, 0));  // the same file
  ASSERT_EQ(0, unlink((root + "/replaced").c_str()));
  std::ofstream(root + "/replaced") << "new";  // may well get the old file's inode number

  EXPECT_EQ(Everywhere(kHidden), Reported(dir, "plain"));
  EXPECT_EQ(Everywhere(kArchive), Reported(dir, "hidden"));
  EXPECT_EQ(Everywhere(kSystem), Reported(dir, "linked"));
  EXPECT_EQ(Everywhere(kArchive), Reported(dir, "replaced"));

  // And through the layer, from one name to the other.
  ASSERT_TRUE(SetFileAttributesA((dir / "other").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(Everywhere(kArchive), Reported(dir, "linked"));
}

}  // namespace
