// Lookups of names that do not exist as written: the walk that finds the part of a path on
// disk, and the kept folder listings behind it, which must never answer for a changed folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "Platform/Posix/FolderNames.h"
#include "Platform/Posix/PathMap.h"
#include "PlatformPosix/SettledNow.h"
#include "common/TestSupport.h"

namespace {

using Platform::Posix::FolderReads;
using Platform::Posix::ResolvedPath;
using Platform::Posix::ResolvePath;
using LayerTest::Posix;
using TestSupport::TempDir;

void Touch(const std::string& posix) { std::ofstream(posix) << "x"; }

// The folders' listings keepable at once, while it lives (the probe in a scratch folder of its own).
class SettledNow {
 public:
  explicit SettledNow(const std::vector<std::string>& folders)
      : m_Settled(folders, LayerTest::Posix(m_Scratch / "probe")) {}

 private:
  TempDir m_Scratch;
  LayerTest::SettledNow m_Settled;
};

bool Found(const std::string& windows) { return GetFileAttributesA(windows.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(MissingNames, WalkFindsTheLongestPartOnDisk) {
  TempDir dir;
  const std::string root = Posix(dir.Path());
  ASSERT_EQ(0, mkdir((root + "/Foo").c_str(), 0777));
  ASSERT_EQ(0, mkdir((root + "/Foo/Bar").c_str(), 0777));
  Touch(root + "/Foo/Bar/file.txt");
  ASSERT_EQ(0, symlink((root + "/Foo").c_str(), (root + "/Link").c_str()));
  const struct {
    std::string path;
    std::string posix;  // below root
    bool parentExists;
    bool lastMissing;
  } cases[] = {
      {"FOO\\bar\\FILE.TXT", "/Foo/Bar/file.txt", true, false},
      {"Foo\\Bar\\new.txt", "/Foo/Bar/new.txt", true, true},
      {"FOO\\BAR\\new.txt", "/Foo/Bar/new.txt", true, true},
      {"foo\\Bar\\file.txt\\x", "/Foo/Bar/file.txt/x", false, false},  // a file is no folder
      {"Foo\\nope\\deeper\\x", "/Foo/nope/deeper/x", false, false},
      {"nope", "/nope", true, true},
      {"LINK\\bar\\File.Txt", "/Link/Bar/file.txt", true, false},  // through a folder link
      {"Link\\Bar\\x\\", "/Link/Bar/x", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ResolvedPath resolved;
    ASSERT_TRUE(ResolvePath((dir / c.path).c_str(), resolved));
    EXPECT_EQ(root + c.posix, resolved.posix);
    EXPECT_EQ(c.parentExists, resolved.parentExists);
    EXPECT_EQ(c.lastMissing, resolved.lastMissing);
    struct stat st;
    if (resolved.statKnown) {
      ASSERT_EQ(0, lstat(resolved.posix.c_str(), &st));
      EXPECT_EQ(st.st_ino, resolved.st.st_ino);
    }
  }
}

TEST(MissingNames, PlainSearchListsEverySpellingLikeAWildcardSearch) {
  // Two spellings on a case-sensitive file system: a search for a plain name that does not exist
  // as written reports both, in the order of a wildcard search; one that exists as written
  // reports that file alone, the one that opening the name opens.
  TempDir dir;
  const std::string root = Posix(dir.Path());
  Touch(root + "/dup");
  Touch(root + "/DUP");
  const struct {
    const char* pattern;
    std::vector<std::string> found;
  } cases[] = {
      {"Dup", {"DUP", "dup"}},
      {"du?", {"DUP", "dup"}},
      {"dup", {"dup"}},
      {"DUP", {"DUP"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((dir / c.pattern).c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    std::vector<std::string> found = {data.cFileName};
    while (FindNextFileA(search, &data)) found.push_back(data.cFileName);
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
    EXPECT_EQ(c.found, found);
    FindClose(search);
  }
}

TEST(MissingNames, NameFoundAsWrittenNeedsNoRead) {
  // A file found as written is the whole answer: its folder, however new (no listing of it
  // can be kept yet), is not read; a name in other letter case still is looked up in it.
  TempDir dir;
  const std::string root = Posix(dir.Path());
  Touch(root + "/Voice.ogg");
  const unsigned long reads = FolderReads();
  WIN32_FIND_DATAA data;
  for (int i = 0; i < 3; ++i) {
    HANDLE search = FindFirstFileA((dir / "Voice.ogg").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    EXPECT_STREQ("Voice.ogg", data.cFileName);
    FindClose(search);
  }
  EXPECT_EQ(reads, FolderReads());
  HANDLE search = FindFirstFileA((dir / "VOICE.OGG").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  EXPECT_STREQ("Voice.ogg", data.cFileName);
  FindClose(search);
  EXPECT_LT(reads, FolderReads());
}

TEST(KeptListings, ChangesAreSeenAtOnce) {
  TempDir dir;
  const std::string root = Posix(dir.Path());
  // One settled folder for each kind of change, so every change meets a kept listing.
  const std::vector<std::string> kinds = {"created", "deleted", "renamed", "restored", "made"};
  std::vector<std::string> folders;
  for (const std::string& kind : kinds) {
    folders.push_back(root + "/" + kind);
    ASSERT_EQ(0, mkdir(folders.back().c_str(), 0777));
    Touch(folders.back() + "/Old.txt");
  }
  {
    const SettledNow settled(folders);
    // A first lookup in other letter case reads each folder; later ones use the kept listing.
    for (const std::string& kind : kinds) {
      EXPECT_TRUE(Found(dir / (kind + "\\OLD.TXT"))) << kind;
      EXPECT_FALSE(Found(dir / (kind + "\\NEW.TXT"))) << kind;
    }
    const unsigned long reads = FolderReads();
    for (const std::string& kind : kinds) {
      EXPECT_TRUE(Found(dir / (kind + "\\old.TXT"))) << kind;
      EXPECT_FALSE(Found(dir / (kind + "\\new.txt"))) << kind;
    }
    EXPECT_EQ(reads, FolderReads()) << "a settled folder's listing is kept";
  }

  // Each change is made behind the layer's back, right after a lookup.
  Touch(root + "/created/New.txt");
  EXPECT_TRUE(Found(dir / "created\\NEW.TXT"));
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((dir / "created\\new.TXT").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  EXPECT_STREQ("New.txt", data.cFileName);
  FindClose(search);

  ASSERT_EQ(0, unlink((root + "/deleted/Old.txt").c_str()));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(Found(dir / "deleted\\OLD.TXT"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA((dir / "deleted\\old.txt").c_str(), &data));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

  ASSERT_EQ(0, rename((root + "/renamed/Old.txt").c_str(), (root + "/renamed/New.txt").c_str()));
  EXPECT_FALSE(Found(dir / "renamed\\OLD.TXT"));
  EXPECT_TRUE(Found(dir / "renamed\\NEW.TXT"));

  // A change whose folder time is put back at once still shows in the change time.
  struct stat before;
  ASSERT_EQ(0, stat((root + "/restored").c_str(), &before));
  Touch(root + "/restored/New.txt");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(0, utimensat(AT_FDCWD, (root + "/restored").c_str(), times, 0));
  EXPECT_TRUE(Found(dir / "restored\\NEW.TXT"));

  // Changes through the layer are seen too, and a folder made below a kept one is found.
  ASSERT_TRUE(CreateDirectoryA((dir / "made\\Sub").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "MADE\\SUB\\Inner.txt", "x"));
  EXPECT_EQ(root + "/made/Sub/Inner.txt", Posix(dir / "made\\sub\\INNER.TXT"));
}

TEST(KeptListings, FoldersJustListedAreNotReadAgain) {
  // A wildcard search reads its folders anyway: lookups in them afterwards use what it read,
  // and a change made after it is still seen. More folders than a few, as a walk lists them all
  // before it looks files up again.
  TempDir dir;
  const std::string root = Posix(dir.Path());
  std::vector<std::string> folders;
  for (int i = 0; i < 100; ++i) {
    folders.push_back(root + "/f" + std::to_string(i));
    ASSERT_EQ(0, mkdir(folders.back().c_str(), 0777));
    Touch(folders.back() + "/Old.txt");
  }
  const SettledNow settled(folders);
  for (int i = 0; i < 100; ++i) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((dir / ("f" + std::to_string(i) + "\\*")).c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    while (FindNextFileA(search, &data)) {
    }
    FindClose(search);
  }
  const unsigned long reads = FolderReads();
  for (int i = 0; i < 100; ++i) {
    const std::string folder = dir / ("f" + std::to_string(i));
    SCOPED_TRACE(folder);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\OLD.TXT").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    EXPECT_STREQ("Old.txt", data.cFileName);
    FindClose(search);
    EXPECT_EQ(root + "/f" + std::to_string(i) + "/Old.txt", Posix(folder + "\\old.TXT"));
    EXPECT_FALSE(Found(folder + "\\missing.txt"));
  }
  EXPECT_EQ(reads, FolderReads());
  Touch(folders[7] + "/old.TXT");  // a second spelling, made behind the layer's back
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((dir / "f7\\OLD.txt").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  EXPECT_STREQ("Old.txt", data.cFileName);
  ASSERT_TRUE(FindNextFileA(search, &data));
  EXPECT_STREQ("old.TXT", data.cFileName);
  FindClose(search);
}

TEST(KeptListings, NamesMissingFromAKeptFolderAreFoundOnceMade) {
  // A kept listing settles a missing name, and the paths below it, without asking the disk
  // for each; whatever is made there afterwards, however deep, is found at once.
  TempDir dir;
  const std::string root = Posix(dir.Path());
  const std::string kept = root + "/kept";
  ASSERT_EQ(0, mkdir(kept.c_str(), 0777));
  ASSERT_EQ(0, mkdir((root + "/keptx").c_str(), 0777));
  Touch(root + "/keptx/File.txt");
  {
    const SettledNow settled({kept, root + "/keptx", root});
    // Reads the listings of the folder, "kept" and "keptx", which are kept.
    EXPECT_FALSE(Found(dir / "KEPT\\NEW.TXT"));
    EXPECT_FALSE(Found(dir / "keptx\\data\\dir3\\member3.txt"));
    const unsigned long reads = FolderReads();

    const struct {
      const char* path;
      DWORD error;  // of opening it
      bool parentExists;
      bool lastMissing;
    } missing[] = {
        {"kept\\new.txt", ERROR_FILE_NOT_FOUND, true, true},
        {"Kept\\Data\\dir3\\member3.txt", ERROR_PATH_NOT_FOUND, false, false},
        {"kept\\data\\", ERROR_FILE_NOT_FOUND, true, true},
        {"keptx\\data\\dir3\\member3.txt", ERROR_PATH_NOT_FOUND, false, false},
    };
    for (const auto& c : missing) {
      SCOPED_TRACE(c.path);
      ResolvedPath resolved;
      ASSERT_TRUE(ResolvePath((dir / c.path).c_str(), resolved));
      EXPECT_EQ(c.parentExists, resolved.parentExists);
      EXPECT_EQ(c.lastMissing, resolved.lastMissing);
      SetLastError(0xdeadbeef);
      EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA((dir / c.path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      EXPECT_EQ(c.error, GetLastError());
    }
    EXPECT_EQ(reads, FolderReads());
    // A folder whose name begins with the kept one's is a folder of its own.
    EXPECT_EQ(root + "/keptx/File.txt", Posix(dir / "keptx\\FILE.TXT"));
  }

  // Made behind the layer's back, each in its own kept folder, so that every lookup below
  // meets a kept listing that no longer holds.
  Touch(kept + "/New.txt");
  EXPECT_TRUE(Found(dir / "kept\\new.txt"));
  ASSERT_EQ(0, mkdir((root + "/keptx/Data").c_str(), 0777));
  ASSERT_EQ(0, mkdir((root + "/keptx/Data/Dir3").c_str(), 0777));
  Touch(root + "/keptx/Data/Dir3/Member3.txt");
  ResolvedPath resolved;
  ASSERT_TRUE(ResolvePath((dir / "keptx\\data\\dir3\\member3.txt").c_str(), resolved));
  EXPECT_EQ(root + "/keptx/Data/Dir3/Member3.txt", resolved.posix);
  EXPECT_TRUE(resolved.parentExists);
  EXPECT_FALSE(resolved.lastMissing);
}

}  // namespace
