// The start-up flow's decisions that need no dialog: the data layout, the installer command lines
// and the question's text.
#include <gtest/gtest.h>

#include <string>

#include "common/TestSupport.h"
#include "setup/SetupFlow.h"

namespace {

using Marrowstone::Setup::DataLayout;
using Marrowstone::Setup::DecideDataLayout;
using Marrowstone::Setup::MenuCommandLine;
using Marrowstone::Setup::QuestionCommandLine;
using Marrowstone::Setup::QuestionText;
using Marrowstone::Setup::SetupState;
using TestSupport::TempDir;

// Expected outcomes: an install folder with an existing data subfolder gives that subfolder and
// code "2"; an existing folder whose path already holds "\data" is kept with "2"; anything else,
// including such a path that does not exist, is kept with "0".
TEST(DataLayout, DataFolderIsTakenWhenItExistsAndSysPakFolderStaysTheInstallFolder) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "Game").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir / "Game\\data").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir / "Plain").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir / "database").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir / "database\\Game").c_str(), nullptr));
  const struct {
    std::string install;
    std::string folder;
    std::string code;
  } cases[] = {
      {dir / "Game", dir / "Game\\data", "2"},
      {dir / "Plain", dir / "Plain", "0"},
      {dir / "Game\\data", dir / "Game\\data", "2"},    // already ends in \data
      {dir / "database\\Game", dir / "database\\Game", "2"},  // "\data" of "\database" counts
      {dir / "Missing", dir / "Missing", "0"},
      {dir / "database\\Gone", dir / "database\\Gone", "0"},
  };
  for (const auto& c : cases) {
    const DataLayout layout = DecideDataLayout(c.install);
    EXPECT_EQ(layout.folder, c.folder) << c.install;
    EXPECT_EQ(layout.code, c.code) << c.install;
  }
}

// Only the name and target folder vary between cases; disk folder, game program and uninstaller
// are fixed.
SetupState StateOf(const std::string& name, const std::string& target) {
  SetupState state;
  state.m_TargetName.Assign(name);
  state.m_DiskDirectory.Assign("C:\\Setup\\Voice");
  state.m_TargetDirectory.Assign(target);
  state.m_GameExecute.Assign("game.exe");
  state.m_GameUninstall.Assign("uninst.exe");
  return state;
}

// After the quoted installer path come eleven arguments in a fixed order: "f", name, disk folder,
// target folder, game program, uninstaller, three "f", "0" and the layout code; an empty value
// stays as a pair of quotes.
TEST(InstallerCommandLine, QuestionFormHasTwelveQuotedArgumentsWithEmptyOnesKept) {
  // A name with a 0x5C trail byte ("ソ") goes in unchanged.
  const SetupState state = StateOf("\x83\x5C" "Game", "");
  EXPECT_EQ(QuestionCommandLine("C:\\Setup\\Installer\\install.exe", state, ""),
            "\"C:\\Setup\\Installer\\install.exe\" \"f\" \"\x83\x5C" "Game\" "
            "\"C:\\Setup\\Voice\" \"\" \"game.exe\" \"uninst.exe\" \"f\" \"f\" \"f\" \"0\" \"\"");
  EXPECT_EQ(QuestionCommandLine("I", StateOf("N", "C:\\Game\\data"), "2"),
            "\"I\" \"f\" \"N\" \"C:\\Setup\\Voice\" \"C:\\Game\\data\" \"game.exe\" "
            "\"uninst.exe\" \"f\" \"f\" \"f\" \"0\" \"2\"");
}

// Here the first argument is "t" and the list stops after the uninstaller and two "f"; the quotes
// keep the space in Program Files inside one argument.
TEST(InstallerCommandLine, MenuFormHasNineArguments) {
  EXPECT_EQ(MenuCommandLine("C:\\Program Files\\i.exe", StateOf("Ed", "C:\\Game")),
            "\"C:\\Program Files\\i.exe\" \"t\" \"Ed\" \"C:\\Setup\\Voice\" \"C:\\Game\" "
            "\"game.exe\" \"uninst.exe\" \"f\" \"f\"");
}

TEST(Question, EmptyMessagesAddNoLineBreakButMessage01AlwaysFollowsTheName) {
  const struct {
    std::string messages[4];
    std::string text;
  } cases[] = {
      {{"a", "b", "c", "d"}, "Na\r\nb\r\nc\r\nd"},
      {{"a", "", "c", ""}, "Na\r\nc"},
      {{"", "", "", ""}, "N"},
      {{"", "b", "", ""}, "N\r\nb"},
  };
  // Traced on the second case: "N" takes "a" directly, the empty second message adds nothing, "c"
  // brings its own "\r\n", and the empty fourth adds nothing, giving "Na\r\nc".
  for (const auto& c : cases) EXPECT_EQ(QuestionText("N", c.messages), c.text);
}

}  // namespace
