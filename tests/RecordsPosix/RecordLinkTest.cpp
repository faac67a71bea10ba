// The record file is never created, opened or hidden through a link that someone placed in the
// user's application-data folder: each level ("Tamber", "SetupInformation", the file) as a link
// to another place, a dangling one included. Natively, with real symbolic links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/TestSupport.h"
#include "setup/Records/CSetupHelper2.h"
#include "setup/Records/SetupRecord.h"

namespace {

using Marrowstone::Base::Auxiliary::CSetupHelper2;

// The POSIX path of a layer path of a temporary folder ("Z:\tmp\x" -> "/tmp/x").
std::string Posix(const std::string& windows) {
  std::string posix = windows.substr(2);
  for (char& c : posix) {
    if (c == '\\') c = '/';
  }
  return posix;
}

bool Exists(const std::string& posix) {
  struct stat st;
  return lstat(posix.c_str(), &st) == 0;
}

// A record file holding one record of the game "Game" with this check path.
std::string OneRecord(const std::string& checkPath) {
  namespace Layout = Marrowstone::Base::Auxiliary::RecordLayout;
  Marrowstone::Base::Auxiliary::SetupRecord record;
  record.m_AppName = "Game";
  record.m_InstallDirectory = "C:\\Game";
  record.m_CheckPath = checkPath;
  record.m_ExecutePath = "game.exe";
  record.m_Flag = true;
  unsigned char count[Layout::kCountSize];
  unsigned char bytes[Layout::kRecordSize];
  Layout::EncodeCount(1, count);
  EXPECT_TRUE(Layout::EncodeRecord(record, bytes));
  return std::string(reinterpret_cast<char*>(count), sizeof count) +
         std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

class RecordLinks : public testing::Test {
 protected:
  RecordLinks()
      : m_Home(Posix(m_AppData.Path())),
        m_Elsewhere(Posix(m_Other.Path())),
        m_Variable("XDG_DATA_HOME", m_Home.c_str()) {}

  // Opens the record file as the setup does and tells whether it found the game's record.
  bool SetupFindsTheGame() {
    CSetupHelper2 helper;
    return helper.HasRecord("Game");
  }

  TestSupport::TempDir m_AppData, m_Other, m_Game;
  std::string m_Home, m_Elsewhere;
  TestSupport::ScopedVariable m_Variable;
};

TEST_F(RecordLinks, NothingIsCreatedThroughALinkAtAnyLevel) {
  struct Case {
    const char* what;
    std::string link;    // made a link to m_Elsewhere (+ target)
    std::string target;  // below m_Elsewhere
    std::string made;    // what must not appear below m_Elsewhere
  };
  const std::string tamber = m_Home + "/Tamber";
  const std::string folder = tamber + "/SetupInformation";
  const Case cases[] = {
      {"Tamber a link to another folder", tamber, "", "/SetupInformation"},
      {"SetupInformation a link to another folder", folder, "", "/Information.reg"},
      {"the record file a dangling link", folder + "/Information.reg", "/victim", "/victim"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(TestSupport::RemoveTree(m_AppData / "Tamber"));
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    ASSERT_EQ(system(("rm -rf '" + c.link + "'").c_str()), 0);
    ASSERT_EQ(symlink((m_Elsewhere + c.target).c_str(), c.link.c_str()), 0);

    EXPECT_FALSE(SetupFindsTheGame());
    EXPECT_FALSE(Exists(m_Elsewhere + c.made)) << "created through the link";
    struct stat st;
    ASSERT_EQ(lstat(c.link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it was";
    unlink(c.link.c_str());
  }
}

TEST_F(RecordLinks, ARecordFileBehindALinkedFolderIsNotUsedOrHidden) {
  // A complete record file elsewhere, reached through a linked SetupInformation folder.
  ASSERT_TRUE(TestSupport::WriteFileBytes(m_Game / "game.exe", "MZ"));
  ASSERT_TRUE(TestSupport::WriteFileBytes(m_Other / "Information.reg",
                                          OneRecord(m_Game / "game.exe")));
  ASSERT_EQ(system(("mkdir -p '" + m_Home + "/Tamber'").c_str()), 0);
  ASSERT_EQ(symlink(m_Elsewhere.c_str(), (m_Home + "/Tamber/SetupInformation").c_str()), 0);
  EXPECT_FALSE(SetupFindsTheGame());
  EXPECT_EQ(GetFileAttributesA((m_Other / "Information.reg").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

  // The same file in a real folder is found: the refusal is the link's, not the file's.
  unlink((m_Home + "/Tamber/SetupInformation").c_str());
  ASSERT_EQ(system(("mkdir -p '" + m_Home + "/Tamber/SetupInformation' && cp '" + m_Elsewhere +
                    "/Information.reg' '" + m_Home + "/Tamber/SetupInformation/'").c_str()), 0);
  EXPECT_TRUE(SetupFindsTheGame());
}

}  // namespace
