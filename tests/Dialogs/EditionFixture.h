// Installation records for the edition tests: the rows of the edition-state table, written byte
// by byte into a sandboxed application-data folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Records/AppDataSandbox.h"
#include "Records/RecordBytes.h"
#include "Texts/Expected.h"
#include "common/TestSupport.h"
#include "setup/EditionState.h"

// One edition's records, as one row of the table describes them.
struct EditionRow {
  const char* what;
  bool vcRecord;    // a record of the VC edition
  bool vcLive;      // ... whose check path exists
  bool plainRecord; // a record of the plain edition
  bool plainLive;   // ... whose check path exists
  bool voicePack;   // the plain edition's folder holds voice2.pak
  Marrowstone::Setup::EditionState state;  // what the dialog decides
};

// The rows, in the table's order of decision, and the cases around them.
const std::vector<EditionRow>& EditionRows();

struct Side {
  const char* name;
  bool high;
  const char* vcName;
  const char* plainName;
};
const std::vector<Side>& Sides();

class EditionFixture : public testing::Test {
 protected:
  EditionFixture();

  // The plain edition's install folder for a side (exists; names with double-byte characters).
  std::string Folder(const Side& side) const;
  // Replaces the record file with the records of `row` for `side` (none for the other edition),
  // and puts voice2.pak into or out of the side's folder.
  bool WriteRecords(const Side& side, const EditionRow& row) const;
  // The status text of a row: the fixed text, or the folder exactly as recorded.
  std::string ExpectedText(const Side& side, const EditionRow& row) const;

  std::string Live() const { return m_Game / "game.exe"; }
  std::string Dead() const { return m_Game / "gone.exe"; }

  AppDataSandbox m_Sandbox;
  TestSupport::TempDir m_Game;
};
