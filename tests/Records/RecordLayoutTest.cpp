// The record layout as pure functions over bytes.
#include <gtest/gtest.h>

#include "setup/Records/SetupRecord.h"
#include "Records/RecordBytes.h"

namespace {

using Marrowstone::Base::Auxiliary::SetupRecord;
namespace Layout = Marrowstone::Base::Auxiliary::RecordLayout;
using RecordBytes::Field;
using RecordBytes::Record;
using RecordBytes::U32;

// Views the string's bytes as unsigned for the layout functions; the pointer is valid only while
// the string lives and is not changed.
const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// A record is four 260-byte text fields plus a 4-byte flag, 4*260+4 = 1044 bytes, and a file is a
// 4-byte count followed by count records, so FileSizeFor(2) = 4 + 2088 = 2092.
TEST(RecordLayout, SizesMatchTheStoredLayout) {
  EXPECT_EQ(Layout::kRecordSize, 1044u);
  EXPECT_EQ(Layout::kFieldSize, 260u);
  EXPECT_EQ(Layout::FileSizeFor(0), 4u);
  EXPECT_EQ(Layout::FileSizeFor(2), 4u + 2 * 1044u);
  // 64-bit arithmetic: the largest count does not wrap.
  EXPECT_EQ(Layout::FileSizeFor(0xFFFFFFFFu), 4ull + 0xFFFFFFFFull * 1044ull);
}

// Each field is decoded up to its first NUL, and the bytes are kept exactly as stored, including
// the 0x5C trail byte of the Shift-JIS name.
TEST(RecordLayout, DecodeTakesEachFieldUpToItsFirstNul) {
  // Shift-JIS text whose trail byte is 0x5C, and bytes after the NUL that must be ignored.
  std::string bytes = Record("Game\x83\x5c", "C:\\Games\\A", "C:\\Games\\A\\a.exe", "uninst.exe", 7);
  // The folder field starts at offset 260 and "C:\Games\A" is 10 bytes, so its NUL is at 270 and
  // offsets 271 to 274 are filled with JUNK, which the decoder must not return.
  bytes.replace(260 + 11, 4, "JUNK");  // after the NUL of the folder field
  const SetupRecord record = Layout::DecodeRecord(Bytes(bytes));
  EXPECT_EQ(record.m_AppName, "Game\x83\x5c");
  EXPECT_EQ(record.m_InstallDirectory, "C:\\Games\\A");
  EXPECT_EQ(record.m_CheckPath, "C:\\Games\\A\\a.exe");
  EXPECT_EQ(record.m_ExecutePath, "uninst.exe");
  // The stored flag is 7, and any non-zero value decodes as true.
  EXPECT_TRUE(record.m_Flag);
}

// When a field has no NUL, decoding stops at the 260-byte field boundary, so the text cannot run
// on into the next field.
TEST(RecordLayout, FieldWithoutNulTakesAll260Bytes) {
  const std::string full(260, 'N');
  const SetupRecord record = Layout::DecodeRecord(Bytes(Record(full, "", full, "", 0)));
  EXPECT_EQ(record.m_AppName, full);
  EXPECT_EQ(record.m_InstallDirectory, "");
  EXPECT_EQ(record.m_CheckPath, full);  // not run on into the next field
  EXPECT_FALSE(record.m_Flag);
}

TEST(RecordLayout, FlagIsAnyNonZeroInteger) {
  // The values set bits in the low byte, the second byte and the top byte, so the flag is true
  // only if all four bytes are read.
  for (std::uint32_t flag : {1u, 2u, 0x100u, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_TRUE(Layout::DecodeRecord(Bytes(Record("a", "b", "c", "d", flag))).m_Flag) << flag;
  }
  EXPECT_FALSE(Layout::DecodeRecord(Bytes(Record("a", "b", "c", "d", 0))).m_Flag);
}

TEST(RecordLayout, EncodeWritesTheExactBytes) {
  SetupRecord record;
  record.m_AppName = "\x83\x51\x81\x5b\x83\x80";  // Shift-JIS
  record.m_InstallDirectory = "C:\\Games\\X";
  record.m_CheckPath = "C:\\Games\\X\\x.exe";
  record.m_ExecutePath = "C:\\Games\\X\\uninstall.exe";
  record.m_Flag = true;
  // Filling the buffer with 0xEE makes any byte that EncodeRecord leaves unwritten show up in the
  // comparison; padding must be written as NULs.
  std::string out(Layout::kRecordSize, '\xEE');
  ASSERT_TRUE(Layout::EncodeRecord(record, reinterpret_cast<unsigned char*>(&out[0])));
  EXPECT_EQ(out, Record(record.m_AppName, record.m_InstallDirectory, record.m_CheckPath,
                        record.m_ExecutePath, 1));
  // Decoding the encoded bytes gives back an equal record.
  EXPECT_EQ(Layout::DecodeRecord(Bytes(out)), record);
}

TEST(RecordLayout, TextsThatDoNotFitAreRefused) {
  // CheckText allows at most 259 bytes, which leaves room for a NUL, yet the loop below shows that
  // EncodeRecord still stores a 260-byte text, as such a field can be read from a file.
  EXPECT_EQ(Layout::CheckText(std::string(259, 'a')), Layout::TextProblem::None);
  EXPECT_EQ(Layout::CheckText(std::string(260, 'a')), Layout::TextProblem::TooLong);
  EXPECT_EQ(Layout::CheckText(std::string("a\0b", 3)), Layout::TextProblem::HasNul);

  const std::string sentinel(Layout::kRecordSize, '\xEE');
  SetupRecord tooLong;
  tooLong.m_ExecutePath = std::string(261, 'x');
  SetupRecord withNul;
  withNul.m_AppName = std::string("a\0b", 3);
  // Both a 261-byte field and a field with an embedded NUL are refused, and the sentinel bytes
  // stay unchanged, so the check comes before any byte is written.
  for (const SetupRecord& bad : {tooLong, withNul}) {
    std::string out = sentinel;
    EXPECT_FALSE(Layout::EncodeRecord(bad, reinterpret_cast<unsigned char*>(&out[0])));
    EXPECT_EQ(out, sentinel) << "nothing written for a refused record";
  }

  // 259 bytes and a NUL; and 260 bytes without a NUL, as such a field reads back from a file.
  for (size_t length : {259u, 260u}) {
    // With 260 bytes, Field adds no NUL, and decoding reads the whole field back, so the record
    // still compares equal after the round trip.
    SetupRecord longest;
    longest.m_AppName = longest.m_InstallDirectory = longest.m_CheckPath = longest.m_ExecutePath =
        std::string(length, '\x88');
    std::string out(Layout::kRecordSize, '\xEE');
    ASSERT_TRUE(Layout::EncodeRecord(longest, reinterpret_cast<unsigned char*>(&out[0])));
    EXPECT_EQ(out, Record(longest.m_AppName, longest.m_AppName, longest.m_AppName,
                          longest.m_AppName, 0));
    EXPECT_EQ(Layout::DecodeRecord(Bytes(out)), longest);
  }
}

// RecordsThatFit counts complete records after the 4-byte count: for example 4 + 2*1044 - 1 = 2091
// gives (2091 - 4) / 1044 = 1, and any size below 4 gives 0.
TEST(RecordLayout, RecordsThatFitIsBoundedByTheFileSize) {
  EXPECT_EQ(Layout::RecordsThatFit(0), 0u);
  EXPECT_EQ(Layout::RecordsThatFit(3), 0u);
  EXPECT_EQ(Layout::RecordsThatFit(4), 0u);
  EXPECT_EQ(Layout::RecordsThatFit(4 + 1043), 0u);
  EXPECT_EQ(Layout::RecordsThatFit(4 + 1044), 1u);
  EXPECT_EQ(Layout::RecordsThatFit(4 + 2 * 1044 - 1), 1u);
  EXPECT_EQ(Layout::RecordsThatFit(0xFFFFFFFFull), (0xFFFFFFFFu - 4) / 1044);
}

// One expected parse result: whether the 4-byte count was present, the count as stored, how many
// complete records were decoded, and whether the file is well formed.
struct ParseCase {
  const char* what;
  std::string bytes;
  bool hasCount;
  std::uint32_t count;
  size_t records;
  bool wellFormed;
};

// An empty file counts as well formed with no count, while 1 to 3 bytes do not. Decoded records
// stop at the stored count or at the last complete record, whichever comes first, and any mismatch
// between the count and the size makes the file not well formed.
TEST(RecordLayout, ParseStopsAtTheFirstIncompleteRecord) {
  const std::string a = Record("A", "C:\\A", "C:\\A\\a.exe");
  const std::string b = Record("B", "C:\\B", "C:\\B\\b.exe");
  const ParseCase cases[] = {
      {"empty file", "", false, 0, 0, true},
      {"three bytes", std::string("\x01\x00\x00", 3), false, 0, 0, false},
      {"count 0", U32(0), true, 0, 0, true},
      {"two records", U32(2) + a + b, true, 2, 2, true},
      {"count larger than the records", U32(3) + a + b, true, 3, 2, false},
      {"second record cut short", U32(2) + a + b.substr(0, 500), true, 2, 1, false},
      {"bytes after the counted records", U32(1) + a + b, true, 1, 1, false},
      {"count 0xFFFFFFFF alone", U32(0xFFFFFFFFu), true, 0xFFFFFFFFu, 0, false},
      {"count 0xFFFFFFFF with one record", U32(0xFFFFFFFFu) + a, true, 0xFFFFFFFFu, 1, false},
      // 4 + 1044 * 0x40000001 wraps to 4 + 1044 in 32 bits: must not pass as well formed.
      {"count whose size wraps in 32 bits", U32(0x40000001u) + a, true, 0x40000001u, 1, false},
  };
  for (const ParseCase& c : cases) {
    const Layout::ParsedFile parsed = Layout::ParseFile(c.bytes);
    EXPECT_EQ(parsed.m_HasCount, c.hasCount) << c.what;
    EXPECT_EQ(parsed.m_Count, c.count) << c.what;
    EXPECT_EQ(parsed.m_Records.size(), c.records) << c.what;
    EXPECT_EQ(parsed.m_WellFormed, c.wellFormed) << c.what;
    // Every case that has records starts with record a, so only the first name is checked.
    if (!parsed.m_Records.empty()) {
      EXPECT_EQ(parsed.m_Records[0].m_AppName, "A") << c.what;
    }
  }
}

// An empty list builds to just a count of 0; each built record is read back equal, flag included.
TEST(RecordLayout, BuildGivesTheLayoutAndRefusesBadRecords) {
  std::string bytes;
  ASSERT_TRUE(Layout::BuildFile({}, bytes));
  EXPECT_EQ(bytes, U32(0));

  SetupRecord a;
  a.m_AppName = "A";
  a.m_InstallDirectory = "C:\\A";
  a.m_CheckPath = "C:\\A\\a.exe";
  SetupRecord b = a;
  b.m_AppName = "B";
  b.m_Flag = true;
  ASSERT_TRUE(Layout::BuildFile({a, b}, bytes));
  EXPECT_EQ(bytes, U32(2) + Record("A", "C:\\A", "C:\\A\\a.exe") +
                       Record("B", "C:\\A", "C:\\A\\a.exe", "", 1));
  const Layout::ParsedFile parsed = Layout::ParseFile(bytes);
  EXPECT_TRUE(parsed.m_WellFormed);
  ASSERT_EQ(parsed.m_Records.size(), 2u);
  EXPECT_EQ(parsed.m_Records[0], a);
  EXPECT_EQ(parsed.m_Records[1], b);

  SetupRecord bad = a;
  bad.m_CheckPath = std::string(300, 'c');
  std::string untouched = "keep";
  size_t index = 99;
  // The third record is never reached: index reports the first refused record (1), and the output
  // string keeps its old contents.
  EXPECT_FALSE(Layout::BuildFile({a, bad, b}, untouched, &index));
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(untouched, "keep");
}

}  // namespace
