/*
 * Provides the edition tests' data: a table of record situations with the EditionState each should
 * produce, the two edition sides, and a fixture that writes the live check file and both edition
 * folders. For a given side and row, WriteRecords writes the record file and adds or removes
 * voice2.pak, and ExpectedText gives the status text the dialog should show for that row.
 */
#include "Dialogs/EditionFixture.h"

using Marrowstone::Setup::EditionState;

const std::vector<EditionRow>& EditionRows() {
  // The dialog tests use index 4 as the row whose state is Available, so reordering rows changes
  // them. A VC record with a dead check path falls back to the plain record and is Available.
  static const std::vector<EditionRow> rows = {
      {"VC edition alone", true, true, false, false, false, EditionState::VcInstalled},
      {"VC edition beside an available plain one", true, true, true, true, false,
       EditionState::VcInstalled},
      {"VC edition beside an extended plain one", true, true, true, true, true,
       EditionState::VcInstalled},
      {"plain edition already holding voice2.pak", false, false, true, true, true,
       EditionState::AlreadyAdded},
      {"plain edition without voice2.pak", false, false, true, true, false,
       EditionState::Available},
      {"VC record whose check path is gone", true, false, true, true, false,
       EditionState::Available},
      {"no record", false, false, false, false, false, EditionState::NotInstalled},
      {"plain record whose check path is gone", false, false, true, false, false,
       EditionState::NotInstalled},
  };
  return rows;
}

const std::vector<Side>& Sides() {
  static const std::vector<Side> sides = {
      {"high resolution", true, Expected::HIGH_VC, Expected::HIGH_PLAIN},
      {"low resolution", false, Expected::LOW_VC, Expected::LOW_PLAIN},
  };
  return sides;
}

EditionFixture::EditionFixture() {
  // Records marked live point their check path at this file, so it must exist before any row is
  // written.
  EXPECT_TRUE(TestSupport::WriteFileBytes(Live(), "MZ"));
  for (const Side& side : Sides()) {
    EXPECT_TRUE(CreateDirectoryA(Folder(side).c_str(), nullptr)) << Folder(side);
  }
}

std::string EditionFixture::Folder(const Side& side) const {
  // 高解像度 / 低解像度: the second holds a trail byte 0x5C.
  return m_Game / (side.high ? "\x8d\x82\x89\xf0\x91\x9c\x93\x78" : "\x92\xe1\x89\xf0\x91\x9c\x93\x78");
}

// Writes the VC record before the plain one and counts only the records actually written. For
// example, "VC edition beside an available plain one" gives a count of 2.
bool EditionFixture::WriteRecords(const Side& side, const EditionRow& row) const {
  std::string records;
  unsigned count = 0;
  if (row.vcRecord) {
    records += RecordBytes::Record(side.vcName, m_Game / "vc", row.vcLive ? Live() : Dead());
    ++count;
  }
  if (row.plainRecord) {
    records += RecordBytes::Record(side.plainName, Folder(side), row.plainLive ? Live() : Dead());
    ++count;
  }
  const std::string voice = Folder(side) + "\\voice2.pak";
  if (row.voicePack) {
    if (!TestSupport::WriteFileBytes(voice, "voice")) return false;
  } else {
    // Removed on every row without voice2.pak, so a file left by an earlier row cannot change this
    // row's state; a failed delete of a missing file does not matter.
    DeleteFileA(voice.c_str());
  }
  return m_Sandbox.WriteRecordFile(RecordBytes::U32(count) + records);
}

std::string EditionFixture::ExpectedText(const Side& side, const EditionRow& row) const {
  switch (row.state) {
    case EditionState::VcInstalled: return Expected::VC_INSTALLED;
    case EditionState::AlreadyAdded: return Expected::ALREADY_ADDED;
    // An available edition shows its folder path as its status text.
    case EditionState::Available: return Folder(side);
    case EditionState::NotInstalled: return Expected::NOT_INSTALLED;
  }
  // Reached only for a state outside the four handled above.
  return std::string();
}
