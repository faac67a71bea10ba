// CSetupHelper2: the record file in the user's application-data folder and lookups by name.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "setup/Records/CSetupHelper2.h"
#include "Records/AppDataSandbox.h"
#include "Records/RecordBytes.h"
#include "common/TestSupport.h"

namespace {

using Marrowstone::Base::Auxiliary::CSetupHelper2;
using Marrowstone::Base::Auxiliary::SetupRecord;
using RecordBytes::Field;
using RecordBytes::Record;
using RecordBytes::U32;

// GetFileAttributesA returns INVALID_FILE_ATTRIBUTES for a path that does not exist, so the tests
// compare against that value to check whether something is there.
DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

// A failed read is recorded as a non-fatal failure tagged with the path, so the comparison that
// follows still runs and reports the mismatch.
std::string Contents(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(TestSupport::ReadFileBytes(path, bytes)) << path;
  return bytes;
}

// A sandboxed application-data folder, and an installed game whose check path exists.
class SetupHelper : public testing::Test {
 protected:
  // Writing game.exe makes Live() an existing check path. The failure is reported with EXPECT
  // because a fixture constructor cannot use gtest's fatal assertions.
  SetupHelper() {
    EXPECT_TRUE(TestSupport::WriteFileBytes(m_Game / "game.exe", "MZ"));
  }
  // Live() names the file written by the constructor. Dead() names a file in the same folder that
  // is never created, so any record using it counts as gone.
  std::string Live() const { return m_Game / "game.exe"; }
  std::string Dead() const { return m_Game / "gone.exe"; }

  AppDataSandbox m_Sandbox;
  TestSupport::TempDir m_Game;
};

// Before the helper runs, not even the sandboxed SetupInformation folder exists. After
// construction the whole chain must be there, and it stays empty once the helper is gone. Looking
// up an empty name finds nothing either.
TEST_F(SetupHelper, WithoutRecordFileCreatesAnEmptyHiddenOne) {
  ASSERT_EQ(Attributes(m_Sandbox.Folder()), INVALID_FILE_ATTRIBUTES);
  {
    CSetupHelper2 helper;
    EXPECT_FALSE(helper.HasRecord("Game"));
    EXPECT_FALSE(helper.HasRecord(""));

    // Only the SetupInformation folder and the record file itself are required to be hidden. The
    // Tamber parent only needs to be a directory.
    const DWORD tamber = Attributes(m_Sandbox.Tamber());
    const DWORD folder = Attributes(m_Sandbox.Folder());
    const DWORD file = Attributes(m_Sandbox.File());
    ASSERT_NE(tamber, INVALID_FILE_ATTRIBUTES);
    ASSERT_NE(folder, INVALID_FILE_ATTRIBUTES);
    ASSERT_NE(file, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(tamber & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(folder & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(folder & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(file & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(file & FILE_ATTRIBUTE_HIDDEN);

    // Held exclusively while the helper lives.
    SetLastError(0xdeadbeef);
    // The last error is set to a nonzero value first, so the ERROR_SHARING_VIOLATION check can
    // only pass if CreateFileA sets it. Asking for read access with full sharing still fails,
    // which shows the helper opened the file with no sharing at all.
    HANDLE other = CreateFileA(m_Sandbox.File().c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The handle is closed if the open unexpectedly succeeded, so it cannot keep the file open
    // into the content check below.
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  }
  // The helper has been destroyed here, so the file can be read. A newly created file holds no
  // bytes, not even a count.
  EXPECT_EQ(Contents(m_Sandbox.File()), "");
}

// Neither a zero-length file nor a lone count of zero is rewritten, for example into the other
// form, by merely opening it.
TEST_F(SetupHelper, EmptyFileAndCountZeroHoldNoRecords) {
  for (const std::string& bytes : {std::string(), U32(0)}) {
    ASSERT_TRUE(m_Sandbox.WriteRecordFile(bytes));
    {
      CSetupHelper2 helper;
      // The byte count in the message tells the two otherwise identical cases apart.
      EXPECT_FALSE(helper.HasRecord("Game")) << bytes.size() << " bytes";
      EXPECT_FALSE(helper.HasRecord("")) << bytes.size() << " bytes";
    }
    EXPECT_EQ(Contents(m_Sandbox.File()), bytes) << "the record file was changed";
  }
}

// The first "Game" record is skipped because its check path is gone. The third is taken. The
// fourth is also live but comes later, so it is never returned.
TEST_F(SetupHelper, FirstLiveRecordOfTheNameWins) {
  const std::string bytes =
      U32(4) + Record("Game", "C:\\Old", Dead(), "old.exe", 0) +
      Record("Other", "C:\\Other", Live(), "other.exe", 0) +
      Record("Game", "C:\\Games\\New", Live(), "C:\\Games\\New\\uninstall.exe", 5) +
      Record("Game", "C:\\Later", Live(), "later.exe", 0);
  ASSERT_TRUE(m_Sandbox.WriteRecordFile(bytes));
  {
    CSetupHelper2 helper;
    SetupRecord record;
    ASSERT_TRUE(helper.FindRecord("Game", record));
    EXPECT_EQ(record.m_AppName, "Game");
    EXPECT_EQ(record.m_InstallDirectory, "C:\\Games\\New");
    EXPECT_EQ(record.m_CheckPath, Live());
    EXPECT_EQ(record.m_ExecutePath, "C:\\Games\\New\\uninstall.exe");
    // The flag was stored as 5 and comes back true, so any nonzero value counts as set.
    EXPECT_TRUE(record.m_Flag);
    // Lookups repeat on the same open file.
    ASSERT_TRUE(helper.FindRecord("Other", record));
    EXPECT_EQ(record.m_InstallDirectory, "C:\\Other");
    EXPECT_FALSE(record.m_Flag);
    EXPECT_TRUE(helper.HasRecord("Game"));
    // An existing file and its folder are made hidden too.
    EXPECT_TRUE(Attributes(m_Sandbox.File()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(Attributes(m_Sandbox.Folder()) & FILE_ATTRIBUTE_HIDDEN);
  }
  // Hiding changes only attributes, so the bytes written before the helper opened the file must be
  // unchanged.
  EXPECT_EQ(Contents(m_Sandbox.File()), bytes) << "an existing record file must be kept as it is";
}

// Four threads make 100 lookups each over 40 records. The index (t*7 + round*3) % 40 spreads them
// out. For example, t=1 and round=2 give 13, so "Game13" is expected with "C:\G13".
TEST_F(SetupHelper, LookupsFromSeveralThreadsAreSerialised) {
  // Each lookup seeks and reads the shared file; without the lock, threads would read one
  // another's positions and find the wrong records.
  std::string bytes = U32(40);
  for (int i = 0; i < 40; ++i) {
    bytes += Record("Game" + std::to_string(i), "C:\\G" + std::to_string(i), Live());
  }
  ASSERT_TRUE(m_Sandbox.WriteRecordFile(bytes));
  // A single helper is shared by reference by all threads. It outlives them because every thread
  // is joined below.
  CSetupHelper2 helper;
  // The counter is atomic because several threads may increment it at once. A failed lookup and a
  // wrong record both count.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&helper, &wrong, t] {
      for (int round = 0; round < 100; ++round) {
        const int i = (t * 7 + round * 3) % 40;
        SetupRecord record;
        if (!helper.FindRecord("Game" + std::to_string(i), record) ||
            record.m_InstallDirectory != "C:\\G" + std::to_string(i)) {
          ++wrong;
        }
      }
    });
  }
  // Every thread is joined before the counter is read, so all increments are visible.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A record whose check path is missing is not found, and the output record is left as it was.
// HasRecord applies the same liveness rule.
TEST_F(SetupHelper, RecordWhoseCheckPathIsGoneIsNotFound) {
  ASSERT_TRUE(m_Sandbox.WriteRecordFile(U32(1) + Record("Game", "C:\\G", Dead())));
  CSetupHelper2 helper;
  SetupRecord record;
  record.m_AppName = "unchanged";
  EXPECT_FALSE(helper.FindRecord("Game", record));
  EXPECT_EQ(record.m_AppName, "unchanged");
  EXPECT_FALSE(helper.HasRecord("Game"));
}

// Matching is exact: no case folding, no trimming, and no stopping at an embedded NUL. Neither a
// one- nor a two-character prefix of the double-byte name matches.
TEST_F(SetupHelper, NamesMatchByteForByte) {
  // A Shift-JIS name whose trail byte is 0x5C ("\"), and an ASCII name.
  const std::string japanese = "\x83\x5c\x83\x74\x83\x67";
  ASSERT_TRUE(m_Sandbox.WriteRecordFile(U32(2) + Record("Game", "C:\\A", Live()) +
                                        Record(japanese, "C:\\B", Live())));
  CSetupHelper2 helper;
  EXPECT_TRUE(helper.HasRecord("Game"));
  EXPECT_TRUE(helper.HasRecord(japanese));
  for (const std::string& other :
       {std::string("game"), std::string("GAME"), std::string("Game "), std::string(" Game"),
        std::string("Gam"), std::string("Game\0", 5), japanese + " ", japanese.substr(0, 4),
        std::string("\x83\x5c")}) {
    EXPECT_FALSE(helper.HasRecord(other)) << "'" << other << "'";
  }
}

// The first helper holds the file exclusively, so every call on the second fails without
// disturbing the first. Once both are gone, a third helper opens the unchanged file normally.
TEST_F(SetupHelper, SecondHelperFindsTheFileLocked) {
  const std::string bytes = U32(1) + Record("Game", "C:\\A", Live());
  ASSERT_TRUE(m_Sandbox.WriteRecordFile(bytes));
  {
    CSetupHelper2 first;
    EXPECT_TRUE(first.HasRecord("Game"));
    {
      CSetupHelper2 second;
      SetupRecord record;
      EXPECT_FALSE(second.FindRecord("Game", record));
      EXPECT_FALSE(second.HasRecord("Game"));
      // OpenInformationFile can be called directly, and it reports the same failure to open.
      EXPECT_FALSE(second.OpenInformationFile());
      EXPECT_TRUE(first.HasRecord("Game")) << "the first helper keeps working";
    }
    EXPECT_TRUE(first.HasRecord("Game"));
  }
  EXPECT_EQ(Contents(m_Sandbox.File()), bytes);
  CSetupHelper2 third;
  EXPECT_TRUE(third.HasRecord("Game"));
}

// Each damaged file yields the records read in full before the damage, and a lookup for anything
// else fails. A huge count, or a count past the end of the data, limits nothing that is actually
// present.
TEST_F(SetupHelper, DamagedFilesGiveTheirCompleteRecords) {
  const std::string a = Record("A", "C:\\A", Live());
  const std::string b = Record("B", "C:\\B", Live());
  const std::string unterminated(260, 'N');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> found;
    std::vector<std::string> missing;
  } cases[] = {
      {"count larger than the records", U32(3) + a + b, {"A", "B"}, {"C", ""}},
      {"file ends inside the second record", U32(2) + a + b.substr(0, 600), {"A"}, {"B"}},
      {"file ends inside the flag", U32(1) + a.substr(0, 1042), {}, {"A"}},
      {"count 0xFFFFFFFF", U32(0xFFFFFFFFu) + a + b, {"A", "B"}, {"C"}},
      {"count whose size wraps in 32 bits", U32(0x40000001u) + a, {"A"}, {"B"}},
      {"name without NUL", U32(1) + Field(unterminated) + Field("C:\\N") + Field(Live()) +
                               Field("") + U32(0),
       {unterminated}, {unterminated.substr(0, 259)}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(m_Sandbox.WriteRecordFile(c.bytes)) << c.what;
    {
      CSetupHelper2 helper;
      for (const std::string& name : c.found) EXPECT_TRUE(helper.HasRecord(name)) << c.what;
      for (const std::string& name : c.missing) EXPECT_FALSE(helper.HasRecord(name)) << c.what;
    }
    // Opening a damaged file must not repair, truncate or otherwise rewrite it.
    EXPECT_EQ(Contents(m_Sandbox.File()), c.bytes) << c.what << ": the record file was changed";
  }
}

// The install folder and execute path each fill their field with no NUL and come back whole, while
// the neighbouring check path is still read correctly.
TEST_F(SetupHelper, FieldWithoutNulTakesAllOfItsBytes) {
  const std::string folder(260, 'F');
  ASSERT_TRUE(m_Sandbox.WriteRecordFile(U32(1) + Field("Game") + Field(folder) + Field(Live()) +
                                        Field(std::string(260, 'P')) + U32(1)));
  CSetupHelper2 helper;
  SetupRecord record;
  ASSERT_TRUE(helper.FindRecord("Game", record));
  EXPECT_EQ(record.m_InstallDirectory, folder);
  EXPECT_EQ(record.m_CheckPath, Live());
  EXPECT_EQ(record.m_ExecutePath, std::string(260, 'P'));
}

// Each of these files leaves the helper with no usable file, so every lookup fails, the empty name
// included. The bytes on disk are left as they were.
TEST_F(SetupHelper, UnusableRecordFilesAnswerFalseAndStayUntouched) {
  const std::string bytes = U32(1) + Record("Game", "C:\\A", Live());
  struct Case {
    const char* what;
    std::string bytes;
    bool heldOpen;  // by another handle that shares nothing
  } cases[] = {
      {"three bytes", std::string("\x01\x00\x00", 3), false},
      {"count 0xFFFFFFFF and nothing else", U32(0xFFFFFFFFu), false},
      {"held open by another handle", bytes, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(m_Sandbox.WriteRecordFile(c.bytes)) << c.what;
    HANDLE other = INVALID_HANDLE_VALUE;
    if (c.heldOpen) {
      // A share mode of 0 denies every other open of the file, including the helper's.
      other = CreateFileA(m_Sandbox.File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(other, INVALID_HANDLE_VALUE) << c.what;
    }
    {
      CSetupHelper2 helper;
      EXPECT_FALSE(helper.HasRecord("Game")) << c.what;
      EXPECT_FALSE(helper.HasRecord("")) << c.what;
    }
    // The handle is released only after the helper is destroyed, and before Contents, which must
    // open the file itself.
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    EXPECT_EQ(Contents(m_Sandbox.File()), c.bytes) << c.what << ": the record file was changed";
  }
}

TEST_F(SetupHelper, RecordFileThatIsAFolder) {
  // The folders are created one level at a time, parent first, because CreateDirectoryA makes a
  // single level. Then the record file's own path is made a folder with a file inside it.
  ASSERT_TRUE(CreateDirectoryA(m_Sandbox.Tamber().c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(m_Sandbox.Folder().c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(m_Sandbox.File().c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(m_Sandbox.File() + "\\inside.txt", "keep"));
  {
    CSetupHelper2 helper;
    EXPECT_FALSE(helper.OpenInformationFile());
    EXPECT_FALSE(helper.HasRecord("Game"));
  }
  const DWORD attributes = Attributes(m_Sandbox.File());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  // The folder in the record file's place, and what it holds, must survive the helper's attempt.
  EXPECT_EQ(Contents(m_Sandbox.File() + "\\inside.txt"), "keep");
}

// Holds the record file open exclusively until told to let go: args are the file, the file that
// says the child is ready, and the file that tells it to end.
MS_TEST_CHILD(HoldRecordFile) {
  // Each way of failing returns its own code (2, 3, 4). Zero means the file was held and released
  // on request.
  if (args.size() != 3) return 2;
  HANDLE file = CreateFileA(args[0].c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  // The ready file is written only after the exclusive handle is open, so once the parent sees it,
  // the lock is in place.
  TestSupport::WriteFileBytes(args[1], "ready");
  // The child waits up to 60 seconds for the release file, and closes the handle whether or not it
  // arrived.
  const bool told = TestSupport::WaitForFile(args[2], 60000);
  CloseHandle(file);
  return told ? 0 : 4;
}

TEST_F(SetupHelper, RecordFileLockedByAnotherProcess) {
  const std::string bytes = U32(1) + Record("Game", "C:\\A", Live());
  ASSERT_TRUE(m_Sandbox.WriteRecordFile(bytes));
  TestSupport::TempDir signals;
  HANDLE child = TestSupport::StartChild(
      "HoldRecordFile", {m_Sandbox.File(), signals / "ready", signals / "release"});
  ASSERT_NE(child, nullptr);
  const bool ready = TestSupport::WaitForFile(signals / "ready", 10000);
  // If the child never became ready, the helper checks are skipped, but the release file is still
  // written and the child reaped. That way no process is left holding the file when the assertion
  // below fails.
  if (ready) {
    CSetupHelper2 helper;
    SetupRecord record;
    EXPECT_FALSE(helper.FindRecord("Game", record));
    EXPECT_FALSE(helper.HasRecord("Game"));
  }
  TestSupport::WriteFileBytes(signals / "release", "go");
  EXPECT_EQ(TestSupport::WaitChild(child, 10000), 0);
  CloseHandle(child);
  // This assertion comes after the cleanup so that it cannot skip it.
  ASSERT_TRUE(ready) << "the child did not open the record file";

  // The other process held the file but never changed it, and a fresh helper can use it again.
  EXPECT_EQ(Contents(m_Sandbox.File()), bytes);
  CSetupHelper2 after;
  EXPECT_TRUE(after.HasRecord("Game")) << "usable again once the other process let go";
}

}  // namespace
