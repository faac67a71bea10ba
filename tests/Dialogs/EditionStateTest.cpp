// Which state each edition is in, decided from the installation records.
#include <gtest/gtest.h>

#include <string>

#include "Dialogs/EditionFixture.h"
#include "setup/EditionState.h"
#include "setup/Records/CSetupHelper2.h"

namespace {

using namespace Marrowstone::Setup;
using Marrowstone::Base::Auxiliary::CSetupHelper2;

// The texts come out as the known CP932 bytes, whatever the compiler.
TEST(EditionTexts, AreCodePage932Bytes) {
  EXPECT_EQ(std::string(Expected::NOT_INSTALLED),
            "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5b\x83\x8b\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82"
            "\xdc\x82\xb9\x82\xf1");
  EXPECT_EQ(std::string(HighEditionNames().plainName),
            "\x90\xaf\x8c\xa9\x82\xcc\x8b\x75\x28\x8d\x82\x89\xf0\x91\x9c\x93\x78\x94\xc5\x29");
  EXPECT_STREQ(HighEditionNames().vcName, Expected::HIGH_VC);
  EXPECT_STREQ(LowEditionNames().vcName, Expected::LOW_VC);
  EXPECT_STREQ(LowEditionNames().plainName, Expected::LOW_PLAIN);
}

TEST_F(EditionFixture, EveryRowOfTheStateTableForEachEdition) {
  for (const Side& side : Sides()) {
    for (const EditionRow& row : EditionRows()) {
      SCOPED_TRACE(std::string(side.name) + ": " + row.what);
      // ASSERT rather than EXPECT, so a failed write stops the loop instead of letting the checks
      // below read the previous row's records.
      ASSERT_TRUE(WriteRecords(side, row));
      // Built only after WriteRecords, so whatever it reads from the record file is this row's
      // contents.
      CSetupHelper2 records;
      const EditionStatus status =
          DecideEditionState(records, side.high ? HighEditionNames() : LowEditionNames());
      EXPECT_EQ(status.state, row.state);
      EXPECT_EQ(status.text, ExpectedText(side, row));
      // Only the Available state carries the folder; every other state must leave the directory
      // empty.
      EXPECT_EQ(status.directory, row.state == EditionState::Available ? Folder(side) : "");
      // The other edition has no record at all.
      const EditionStatus other =
          DecideEditionState(records, side.high ? LowEditionNames() : HighEditionNames());
      // WriteRecords writes no records for the other edition, so the other side's names must come
      // out NotInstalled whatever the row says.
      EXPECT_EQ(other.state, EditionState::NotInstalled);
    }
  }
}

}  // namespace
