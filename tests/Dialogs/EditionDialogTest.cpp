// The edition selection (template 104) through the dialog driver.
#include <gtest/gtest.h>

#include <string>

#include "Dialogs/DialogTestSupport.h"
#include "Dialogs/EditionFixture.h"
#include "Platform/UiScript/UiScript.h"
#include "setup/SetupDialogs.h"

namespace {

using namespace Marrowstone::Setup;
using Marrowstone::UiScript::Quote;

class EditionDialog : public EditionFixture {
 protected:
  TestSupport::DialogRun Show(const std::string& script, INT_PTR* result) {
    return DialogTest::ShowDialog(EditionMenu::kTemplate, &EditionDialogProc, script, result);
  }
  // Earlier values in every slot and target field, to see which ones the dialog writes.
  static void FillWithEarlierValues() {
    SetupState& state = TheSetupState();
    state.m_TargetName.Assign("earlier name");
    state.m_TargetDirectory.Assign("C:\\earlier");
    for (EditionSlot* slot : {&state.m_HighEdition, &state.m_LowEdition}) {
      slot->m_ProductName.Assign("earlier product");
      slot->m_Directory.Assign("C:\\earlier slot");
    }
  }

  DialogTest::ScopedSetupState m_State;
};

// Each row of the state table for each edition: the status text, the button, the slot; and where
// the edition can be chosen, the choice and its effect on the target.
TEST_F(EditionDialog, EveryRowOfTheStateTableForEachEdition) {
  for (const Side& side : Sides()) {
    for (const EditionRow& row : EditionRows()) {
      SCOPED_TRACE(std::string(side.name) + ": " + row.what);
      ASSERT_TRUE(WriteRecords(side, row));
      FillWithEarlierValues();
      const bool available = row.state == EditionState::Available;
      const int button = side.high ? 1001 : 1003;
      const int status = side.high ? 1025 : 1026;
      const int otherStatus = side.high ? 1026 : 1025;
      // Press the edition's button; when it is disabled the press is refused and 戻る ends.
      const std::string script = "dialog 104 press " + std::to_string(button) + "\n" +
                                 (available ? "" : "dialog 104 press 1005\n");
      INT_PTR result = -1;
      const TestSupport::DialogRun run = Show(script, &result);
      EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
      EXPECT_EQ(DialogTest::FirstLine(run.transcript), "dialog 104 " + Quote(Expected::EDITION_CAPTION));
      EXPECT_EQ(DialogTest::ControlLine(run.transcript, "static", status),
                "  static " + std::to_string(status) + " " + Quote(ExpectedText(side, row)));
      EXPECT_EQ(DialogTest::ControlLine(run.transcript, "static", otherStatus),
                "  static " + std::to_string(otherStatus) + " " + Quote(Expected::NOT_INSTALLED));
      const std::string buttonLine = DialogTest::ControlLine(run.transcript, "button", button);
      EXPECT_EQ(buttonLine.find(" disabled") == std::string::npos, available) << buttonLine;
      const SetupState& state = TheSetupState();
      const EditionSlot& slot = side.high ? state.m_HighEdition : state.m_LowEdition;
      const EditionSlot& other = side.high ? state.m_LowEdition : state.m_HighEdition;
      EXPECT_EQ(other.m_ProductName, "earlier product");
      EXPECT_EQ(other.m_Directory, "C:\\earlier slot");
      if (available) {
        EXPECT_EQ(result, side.high ? 1 : 2);
        EXPECT_EQ(slot.m_ProductName, side.plainName);
        EXPECT_EQ(slot.m_Directory, Folder(side));
        EXPECT_EQ(state.m_TargetName, side.plainName);
        EXPECT_EQ(state.m_TargetDirectory, Folder(side));
      } else {
        EXPECT_NE(run.transcript.find("> press " + std::to_string(button) + " refused: disabled"),
                  std::string::npos)
            << run.transcript;
        EXPECT_EQ(result, 4);
        EXPECT_EQ(slot.m_ProductName, "earlier product");
        EXPECT_EQ(slot.m_Directory, "C:\\earlier slot");
        EXPECT_EQ(state.m_TargetName, "earlier name");
        EXPECT_EQ(state.m_TargetDirectory, "C:\\earlier");
      }
    }
  }
}

// Both editions available: both buttons work, each choosing its own edition; 戻る and the close
// box (Escape) leave the target alone.
TEST_F(EditionDialog, ResultCodesAndTheirEffectOnTheTarget) {
  const EditionRow& availableRow = EditionRows()[4];
  ASSERT_EQ(availableRow.state, EditionState::Available);
  std::string records;
  for (const Side& side : Sides()) {
    records += RecordBytes::Record(side.plainName, Folder(side), Live());
  }
  ASSERT_TRUE(m_Sandbox.WriteRecordFile(RecordBytes::U32(2) + records));
  struct Case {
    const char* script;
    INT_PTR result;
    const Side* chosen;
  } cases[] = {
      {"dialog 104 press 1001\n", 1, &Sides()[0]},
      {"dialog 104 press 1003\n", 2, &Sides()[1]},
      {"dialog 104 press 1005\n", 4, nullptr},
      {"dialog 104 close\n", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    FillWithEarlierValues();
    INT_PTR result = -1;
    const TestSupport::DialogRun run = Show(c.script, &result);
    EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
    EXPECT_EQ(result, c.result);
    const SetupState& state = TheSetupState();
    // Both slots are written when the dialog opens, whatever ends it.
    EXPECT_EQ(state.m_HighEdition.m_ProductName, Expected::HIGH_PLAIN);
    EXPECT_EQ(state.m_LowEdition.m_Directory, Folder(Sides()[1]));
    EXPECT_EQ(state.m_TargetName, c.chosen ? c.chosen->plainName : "earlier name");
    EXPECT_EQ(state.m_TargetDirectory, c.chosen ? Folder(*c.chosen) : "C:\\earlier");
  }
}

// A record file that is missing, held by another program or damaged: both editions are "not
// installed", nothing but 戻る and the close box can be used, no message box comes up (the
// script expects none) and the file is not written.
TEST_F(EditionDialog, UnusableRecordFileShowsNothingInstalled) {
  const std::string good = RecordBytes::U32(1) + RecordBytes::Record(Expected::HIGH_PLAIN, Folder(Sides()[0]), Live());
  struct Case {
    const char* what;
    bool write;
    std::string bytes;
    bool lock;
  } cases[] = {
      {"missing", false, "", false},
      {"locked", true, good, true},
      {"count without records", true, RecordBytes::U32(1000), false},
      {"cut inside the first record", true, good.substr(0, 600), false},
      {"three bytes", true, "\x01\x00\x00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSupport::RemoveTree(m_Sandbox.Folder());
    if (c.write) ASSERT_TRUE(m_Sandbox.WriteRecordFile(c.bytes));
    HANDLE lock = INVALID_HANDLE_VALUE;
    if (c.lock) {
      lock = CreateFileA(m_Sandbox.File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    }
    FillWithEarlierValues();
    INT_PTR result = -1;
    const TestSupport::DialogRun run =
        Show("dialog 104 press 1001\ndialog 104 press 1003\ndialog 104 press 1005\n", &result);
    if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
    EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
    EXPECT_EQ(result, 4);
    for (int id : {1025, 1026}) {
      EXPECT_EQ(DialogTest::ControlLine(run.transcript, "static", id),
                "  static " + std::to_string(id) + " " + Quote(Expected::NOT_INSTALLED));
    }
    EXPECT_EQ(TheSetupState().m_HighEdition.m_ProductName, "earlier product");
    std::string after;
    if (c.write) {
      ASSERT_TRUE(TestSupport::ReadFileBytes(m_Sandbox.File(), after));
      EXPECT_EQ(after, c.bytes);
    }
  }
}

// A slot keeps its value while its edition is not available, and the next opening after
// voice2.pak arrived shows the edition as already extended.
TEST_F(EditionDialog, ComingBackAfterTheInstallerShowsAlreadyAdded) {
  const Side& high = Sides()[0];
  ASSERT_TRUE(WriteRecords(high, EditionRows()[4]));
  INT_PTR result = -1;
  TestSupport::DialogRun run = Show("dialog 104 press 1001\n", &result);
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(TestSupport::WriteFileBytes(Folder(high) + "\\voice2.pak", "voice"));
  run = Show("dialog 104 press 1005\n", &result);
  EXPECT_TRUE(run.ok) << run.error << "\n" << run.transcript;
  EXPECT_EQ(DialogTest::ControlLine(run.transcript, "static", 1025),
            "  static 1025 " + Quote(Expected::ALREADY_ADDED));
  EXPECT_EQ(TheSetupState().m_HighEdition.m_Directory, Folder(high));
}

}  // namespace
