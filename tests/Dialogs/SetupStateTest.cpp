// SetupState: one process-wide record of texts of at most MAX_PATH - 1 bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/SetupState.h"

namespace {

using Marrowstone::Setup::SetupState;
using Marrowstone::Setup::StateText;
using Marrowstone::Setup::TheSetupState;

// Every text field of a state, for checks over all of them.
std::vector<const StateText*> Texts(const SetupState& s) {
  return {&s.m_TargetName,   &s.m_DiskDirectory,           &s.m_TargetDirectory,
          &s.m_GameExecute,  &s.m_GameUninstall,           &s.m_DialogBitmap,
          &s.m_HighEdition.m_ProductName, &s.m_HighEdition.m_Directory,
          &s.m_LowEdition.m_ProductName,  &s.m_LowEdition.m_Directory};
}

TEST(SetupState, OneInstanceThatStartsEmpty) {
  // A fresh record is what the process starts with; the instance is the same at every call.
  const SetupState fresh;
  for (const StateText* text : Texts(fresh)) {
    EXPECT_TRUE(text->empty());
    EXPECT_STREQ(text->c_str(), "");
  }
  EXPECT_EQ(fresh.m_RequiredBytes, 0u);
  EXPECT_EQ(&TheSetupState(), &TheSetupState());
}

// Texts up to MAX_PATH - 1 bytes are kept whole; longer ones are refused whole (the field is
// emptied, never left holding the first bytes of a path or the lead byte of a character).
TEST(StateText, KeepsWhatFitsAndRefusesTheRestWhole) {
  const std::string kanji = "\x95\x5c";  // a double-byte character whose trail byte is '\'
  struct Case {
    std::string text;
    bool kept;
  } cases[] = {
      {"", true},
      {"C:\\Game", true},
      {std::string(259, 'a'), true},
      {std::string(257, 'a') + kanji, true},         // ends exactly at 259 bytes
      {std::string(258, 'a') + kanji, false},        // the character would be cut after its lead byte
      {std::string(260, 'a'), false},
      {std::string(1000, 'a'), false},
      {kanji + std::string(258, 'b'), false},
      {std::string("C:\\G\0me", 7), false},          // a NUL would cut the text short
  };
  for (const Case& c : cases) {
    StateText text;
    ASSERT_TRUE(text.Assign("previous"));
    EXPECT_EQ(text.Assign(c.text), c.kept) << c.text.size() << " bytes";
    const std::string expected = c.kept ? c.text : std::string();
    EXPECT_EQ(text.str(), expected) << c.text.size() << " bytes";
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_EQ(std::string(text.c_str()), expected);
  }
  StateText text;
  EXPECT_TRUE(text.Assign(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(text.empty());
}

TEST(StateText, CopiesAreIndependent) {
  StateText a;
  ASSERT_TRUE(a.Assign("\x90\xaf\x8c\xa9"));
  StateText b = a;
  ASSERT_TRUE(a.Assign("x"));
  EXPECT_EQ(b.str(), "\x90\xaf\x8c\xa9");
}

}  // namespace
