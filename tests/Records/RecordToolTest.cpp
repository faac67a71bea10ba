// The record tool: its logic called directly, and the program run as a process.
#include <gtest/gtest.h>

#include "setup/Records/CSetupHelper2.h"
#include "setup/Records/CSetupRecordFile.h"
#include "tools/recordtool/CSetupRecordTool.h"
#include "Records/AppDataSandbox.h"
#include "Records/RecordBytes.h"
#include "common/PrivateDevices.h"
#include "common/TestSupport.h"

namespace {

using Marrowstone::Base::Auxiliary::CSetupHelper2;
using Marrowstone::Base::Auxiliary::CSetupRecordFile;
using Marrowstone::Base::Auxiliary::CSetupRecordTool;
using Marrowstone::Base::Auxiliary::SetupRecord;
using RecordBytes::Field;
using RecordBytes::Record;
using RecordBytes::U32;

// The exit code of the tool's logic together with the text it wrote to its output and error
// streams.
struct Result {
  int code;
  std::string out;
  std::string err;
};

// Calls the tool's Run in this process, so the test reads the output as strings and the call
// shares the test's environment.
Result RunLogic(const std::vector<std::string>& args) {
  Result result;
  result.code = CSetupRecordTool::Run(args, result.out, result.err);
  return result;
}

// On a failed read it records a non-fatal failure naming the path and returns an empty string.
std::string Contents(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(TestSupport::ReadFileBytes(path, bytes)) << path;
  return bytes;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Lists the entries of a folder; the tests use it to check that no temporary or stray files are
// left behind.
std::vector<std::string> Names(const std::string& folder) { return TestSupport::FolderEntries(folder); }

// Runs the recordtool program built beside the tests with the arguments; its exit code, or -1.
long RunTool(const std::vector<std::string>& args) {
  return TestSupport::RunProgram(TestSupport::BuiltToolPath("recordtool"), args);
}

// m_Game holds game.exe, so Live() names a check path that exists and Dead() one that does not;
// listing marks a record live or not live by that check path. m_Files holds the record file.
class RecordTool : public testing::Test {
 protected:
  // Only the file's existence matters for the live check; "MZ" is just some content.
  RecordTool() { EXPECT_TRUE(TestSupport::WriteFileBytes(m_Game / "game.exe", "MZ")); }
  std::string Live() const { return m_Game / "game.exe"; }
  std::string Dead() const { return m_Game / "gone.exe"; }
  std::string File() const { return m_Files / "records.reg"; }

  TestSupport::TempDir m_Game;
  TestSupport::TempDir m_Files;
};

// The listing shows the file path and count, then the records numbered from 1 with their live
// status. Text bytes are printed unchanged, an empty program prints as nothing after its label,
// and the flag prints as 1 or 0.
TEST_F(RecordTool, ListShowsRecordsBuiltByteByByte) {
  const std::string japanese = "\x83\x51\x81\x5b\x83\x80";  // Shift-JIS, printed unchanged
  ASSERT_TRUE(TestSupport::WriteFileBytes(
      File(), U32(2) + Record(japanese, "C:\\Games\\\x83\x5c", Live(), "C:\\u.exe", 1) +
                  Record("Old", "C:\\Old", Dead())));
  const Result result = RunLogic({"--file", File(), "list"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "Record file: " + File() +
                            "\n"
                            "Records: 2\n"
                            "\n"
                            "[1] live\n"
                            "  name:    " + japanese + "\n"
                            "  folder:  C:\\Games\\\x83\x5c\n"
                            "  check:   " + Live() + "\n"
                            "  program: C:\\u.exe\n"
                            "  flag:    1\n"
                            "\n"
                            "[2] not live (check path not found)\n"
                            "  name:    Old\n"
                            "  folder:  C:\\Old\n"
                            "  check:   " + Dead() + "\n"
                            "  program: \n"
                            "  flag:    0\n");
}

// A damaged file makes list exit 1 with a "damaged (" message, a detail and a repair hint. A case
// with a null `says` is a valid file, and a missing file also gives exit 1 without being created.
TEST_F(RecordTool, ListReportsDamageAndMissingFiles) {
  const std::string a = Record("A", "C:\\A", Live());
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"count too large", U32(3) + a, "the count says 3 records, but the file holds 1 complete records"},
      {"count 0xFFFFFFFF", U32(0xFFFFFFFFu), "the count says 4294967295 records, but the file holds 0"},
      {"three bytes", "abc", "the file has 3 bytes, too few for its record count"},
      {"bytes after the records", U32(1) + a + "xy", "2 bytes after its last counted record"},
      {"field without NUL", U32(1) + Field(std::string(260, 'N')) + a.substr(260), nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(TestSupport::WriteFileBytes(File(), c.bytes));
    const Result result = RunLogic({"--file", File(), "list"});
    EXPECT_EQ(result.code, c.says ? 1 : 0) << c.what;
    if (c.says) {
      EXPECT_NE(result.err.find(File() + ": damaged ("), std::string::npos) << c.what << "\n" << result.err;
      EXPECT_NE(result.err.find(c.says), std::string::npos) << c.what << "\n" << result.err;
      EXPECT_NE(result.err.find("To repair it"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(result.err, "") << c.what;
      EXPECT_NE(result.out.find("  name:    " + std::string(260, 'N') + "\n"), std::string::npos);
    }
  }

  const Result missing = RunLogic({"--file", m_Files / "none.reg", "list"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("none.reg: no record file"), std::string::npos) << missing.err;
  EXPECT_FALSE(Exists(m_Files / "none.reg"));
}

TEST_F(RecordTool, AddAndRemoveWriteTheExactLayout) {
  // add takes NAME FOLDER CHECK and optionally PROGRAM and FLAG; when they are left out, the
  // program is stored empty and the flag as 0.
  ASSERT_EQ(RunLogic({"--file", File(), "add", "A", "C:\\A", Live()}).code, 0);
  EXPECT_EQ(Contents(File()), U32(1) + Record("A", "C:\\A", Live(), "", 0));
  ASSERT_EQ(RunLogic({"--file", File(), "add", "B", "C:\\B", Dead(), "C:\\B\\b.exe", "1"}).code, 0);
  // Adding a name that already exists appends a second record instead of replacing the first,
  // which gives three records.
  ASSERT_EQ(RunLogic({"--file", File(), "add", "A", "C:\\A2", Live(), "", "0"}).code, 0);
  EXPECT_EQ(Contents(File()), U32(3) + Record("A", "C:\\A", Live()) +
                                  Record("B", "C:\\B", Dead(), "C:\\B\\b.exe", 1) +
                                  Record("A", "C:\\A2", Live()));

  // Removal is by exact name and takes every record of it.
  Result result = RunLogic({"--file", File(), "remove", "a"});
  // The name "a" matches no record because matching is case-sensitive; this is still a success
  // (exit 0) that reports nothing changed.
  EXPECT_EQ(result.code, 0);
  EXPECT_NE(result.out.find("nothing changed"), std::string::npos) << result.out;
  result = RunLogic({"--file", File(), "remove", "A"});
  EXPECT_EQ(result.code, 0) << result.err;
  // Both records named A are removed, so the count goes from 3 to 1 and only B is left.
  EXPECT_NE(result.out.find("Removed 2 records"), std::string::npos) << result.out;
  EXPECT_EQ(Contents(File()), U32(1) + Record("B", "C:\\B", Dead(), "C:\\B\\b.exe", 1));
  ASSERT_EQ(RunLogic({"--file", File(), "remove", "B"}).code, 0);
  EXPECT_EQ(Contents(File()), U32(0));

  // Only the record file is left in the folder: no temporary file stays behind.
  EXPECT_EQ(Names(m_Files.Path()), std::vector<std::string>{"records.reg"});
}

// The existing record holds 260-byte fields without NULs, which add would refuse as new text;
// after adding B, its bytes come back unchanged behind the new count of 2.
TEST_F(RecordTool, FieldsWithoutNulSurviveARewrite) {
  const std::string first = U32(1) + Field(std::string(260, 'N')) + Field("C:\\N") +
                            Field(std::string(260, 'C')) + Field("") + U32(1);
  ASSERT_TRUE(TestSupport::WriteFileBytes(File(), first));
  ASSERT_EQ(RunLogic({"--file", File(), "add", "B", "C:\\B", Live()}).code, 0);
  EXPECT_EQ(Contents(File()), U32(2) + first.substr(4) + Record("B", "C:\\B", Live()));
}

// A second add of the same name, while the earlier record's check path exists, still succeeds but
// prints a note.
TEST_F(RecordTool, AddNotesAnEarlierLiveRecordOfTheName) {
  ASSERT_EQ(RunLogic({"--file", File(), "add", "A", "C:\\A", Live()}).code, 0);
  const Result result = RunLogic({"--file", File(), "add", "A", "C:\\A2", Live()});
  EXPECT_EQ(result.code, 0);
  EXPECT_NE(result.out.find("earlier live record"), std::string::npos) << result.out;
}

TEST_F(RecordTool, UsageErrorsChangeNothing) {
  const std::string bytes = U32(1) + Record("A", "C:\\A", Live());
  ASSERT_TRUE(TestSupport::WriteFileBytes(File(), bytes));
  // "C:\" plus 256 bytes is 259 bytes, the longest text a field stores with its NUL.
  const std::string longest = "C:\\" + std::string(256, 'x');
  const std::string tooLong(260, 'x');
  // Each case is a usage error: missing or extra arguments, an unknown command or option, a flag
  // other than 0 or 1, an empty name, or a 260-byte field. Each must exit 2, write nothing to out,
  // point to --help and leave the file as it was.
  const std::vector<std::string> cases[] = {
      {},
      {"--file"},
      {"--file", File()},
      {"--file", File(), "frobnicate"},
      {"--bogus", "list"},
      {"--file", File(), "list", "extra"},
      {"--file", File(), "add", "A", "C:\\A"},
      {"--file", File(), "add", "A", "C:\\A", Live(), "p", "1", "extra"},
      {"--file", File(), "add", "A", "C:\\A", Live(), "p", "2"},
      {"--file", File(), "add", "", "C:\\A", Live()},
      {"--file", File(), "add", tooLong, "C:\\A", Live()},
      {"--file", File(), "add", "A", tooLong, Live()},
      {"--file", File(), "add", "A", "C:\\A", tooLong},
      {"--file", File(), "add", "A", "C:\\A", Live(), tooLong},
      {"--file", File(), "remove"},
      {"--file", File(), "remove", "A", "B"},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& arg : args) line += "[" + arg.substr(0, 20) + "] ";
    const Result result = RunLogic(args);
    EXPECT_EQ(result.code, 2) << line;
    EXPECT_EQ(result.out, "") << line;
    EXPECT_NE(result.err.find("--help"), std::string::npos) << line << result.err;
  }
  EXPECT_EQ(Contents(File()), bytes);

  // The message gives both the length found and the 259-byte limit.
  const Result tooLongName = RunLogic({"--file", File(), "add", tooLong, "C:\\A", Live()});
  EXPECT_NE(tooLongName.err.find("NAME is 260 bytes long; a record field holds at most 259 bytes"),
            std::string::npos)
      << tooLongName.err;

  // The longest texts that fit are stored whole.
  ASSERT_EQ(RunLogic({"--file", File(), "add", longest, longest, longest, longest, "1"}).code, 0);
  EXPECT_EQ(Contents(File()), U32(2) + Record("A", "C:\\A", Live()) +
                                  Record(longest, longest, longest, longest, 1));

  // --help is not an error: it exits 0 and writes the usage text to out.
  const Result help = RunLogic({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, CSetupRecordTool::Usage());
}

// The cases are a count above the records, a file too short for its count, a count of 0xFFFFFFFF
// with no records, and extra bytes. For each, add and remove exit 1 and leave the bytes unchanged
// instead of rewriting a damaged file.
TEST_F(RecordTool, DamagedOrUnusableFilesAreNotChanged) {
  const std::string a = Record("A", "C:\\A", Live());
  for (const std::string& bytes :
       {U32(2) + a, std::string("abc"), U32(0xFFFFFFFFu), U32(1) + a + "xy"}) {
    ASSERT_TRUE(TestSupport::WriteFileBytes(File(), bytes));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--file", File(), "add", "B", "C:\\B", Live()},
          std::vector<std::string>{"--file", File(), "remove", "A"}}) {
      const Result result = RunLogic(args);
      EXPECT_EQ(result.code, 1) << args[2] << " on " << bytes.size() << " bytes";
      EXPECT_NE(result.err.find("damaged"), std::string::npos) << result.err;
      EXPECT_EQ(Contents(File()), bytes);
    }
  }

  // A folder in place of the file.
  ASSERT_TRUE(CreateDirectoryA((m_Files / "folder.reg").c_str(), nullptr));
  // A folder at the record path makes list and remove fail with exit 1, and a failed add leaves it
  // a folder.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--file", m_Files / "folder.reg", "list"},
        std::vector<std::string>{"--file", m_Files / "folder.reg", "remove", "A"}}) {
    const Result result = RunLogic(args);
    EXPECT_EQ(result.code, 1) << args[2] << ": " << result.err;
  }
  const Result onFolder = RunLogic({"--file", m_Files / "folder.reg", "add", "A", "C:\\A", Live()});
  EXPECT_EQ(onFolder.code, 1);
  EXPECT_TRUE(GetFileAttributesA((m_Files / "folder.reg").c_str()) & FILE_ATTRIBUTE_DIRECTORY);

  // A file that another program holds is not replaced.
  const std::string bytes = U32(1) + a;
  ASSERT_TRUE(TestSupport::WriteFileBytes(File(), bytes));
  // The other handle shares only reading, so the tool cannot replace the file: it must exit 1 with
  // "cannot replace", keep the old bytes and leave no temporary file beside it.
  HANDLE other = CreateFileA(File().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const Result held = RunLogic({"--file", File(), "add", "B", "C:\\B", Live()});
  CloseHandle(other);
  EXPECT_EQ(held.code, 1);
  EXPECT_NE(held.err.find("cannot replace"), std::string::npos) << held.err;
  EXPECT_EQ(Contents(File()), bytes);
  EXPECT_EQ(Names(m_Files.Path()), (std::vector<std::string>{"folder.reg", "records.reg"}));
}

// The file starts hidden, and after the tool replaces it the hidden attribute is still set.
TEST_F(RecordTool, ReplacingKeepsTheHiddenAttribute) {
  ASSERT_TRUE(TestSupport::WriteFileBytes(File(), U32(0)));
  ASSERT_TRUE(SetFileAttributesA(File().c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(RunLogic({"--file", File(), "add", "A", "C:\\A", Live()}).code, 0);
  const DWORD attributes = GetFileAttributesA(File().c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesA(File().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Contents(File()), U32(1) + Record("A", "C:\\A", Live()));
}

// The user's own record file: what the tool writes there, the setup finds.
class RecordToolOnUserFile : public RecordTool {
 protected:
  // Constructed after the base's folders and destroyed before them; while it lives, the user's
  // default record file is inside the sandbox.
  AppDataSandbox m_Sandbox;
};

TEST_F(RecordToolOnUserFile, RecordsWrittenByTheToolAreFoundByTheSetup) {
  // Without --file, the tool uses DefaultPath, which must be the sandbox's record file.
  EXPECT_EQ(CSetupRecordFile::DefaultPath(), m_Sandbox.File());
  ASSERT_EQ(RunLogic({"add", "Game", "C:\\Games\\G", Dead()}).code, 0);
  const Result added = RunLogic({"add", "Game", "C:\\Games\\Game", Live(), "C:\\Games\\Game\\g.exe", "1"});
  ASSERT_EQ(added.code, 0) << added.err;
  // No note is printed, because the earlier record of Game has a check path that does not exist.
  EXPECT_EQ(added.out.find("earlier live record"), std::string::npos) << "the first one is dead";

  // Made the way the setup makes them: hidden folder, hidden file.
  EXPECT_TRUE(GetFileAttributesA(m_Sandbox.Folder().c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(GetFileAttributesA(m_Sandbox.File().c_str()) & FILE_ATTRIBUTE_HIDDEN);
  {
    // While this helper lives it keeps the record file in use, which the failed remove below
    // shows; the block ends the helper, so the later remove succeeds.
    CSetupHelper2 helper;
    SetupRecord record;
    ASSERT_TRUE(helper.FindRecord("Game", record));
    EXPECT_EQ(record.m_InstallDirectory, "C:\\Games\\Game");
    EXPECT_EQ(record.m_ExecutePath, "C:\\Games\\Game\\g.exe");
    EXPECT_TRUE(record.m_Flag);

    // While the setup holds the file, the tool cannot change it and says why.
    const Result busy = RunLogic({"remove", "Game"});
    EXPECT_EQ(busy.code, 1);
    EXPECT_NE(busy.err.find("in use"), std::string::npos) << busy.err;
  }
  ASSERT_EQ(RunLogic({"remove", "Game"}).code, 0);
  EXPECT_EQ(Contents(m_Sandbox.File()), U32(0));
  CSetupHelper2 helper;
  EXPECT_FALSE(helper.HasRecord("Game"));
}

TEST_F(RecordToolOnUserFile, TheProgramWritesWhatTheSetupReads) {
  // Runs the built program as a separate process: --help exits 0 and an extra argument exits 2, as
  // in the logic tests.
  EXPECT_EQ(RunTool({"--help"}), 0);
  EXPECT_EQ(RunTool({"list", "extra"}), 2);
  // "A b" reaches the program as one argument, and the folder with a space is stored whole.
  EXPECT_EQ(RunTool({"--file", File(), "add", "A b", "C:\\Program Files\\A", Live(), "", "1"}), 0);
  EXPECT_EQ(Contents(File()), U32(1) + Record("A b", "C:\\Program Files\\A", Live(), "", 1));
  EXPECT_EQ(RunTool({"--file", File(), "list"}), 0);

  // Without --file: the user's record file, as the setup finds it.
  EXPECT_EQ(RunTool({"add", "Game", "C:\\Games\\Game", Live()}), 0);
  CSetupHelper2 helper;
  SetupRecord record;
  ASSERT_TRUE(helper.FindRecord("Game", record));
  EXPECT_EQ(record.m_InstallDirectory, "C:\\Games\\Game");
  // The helper above is still alive and holds the file, so this remove exits 1.
  EXPECT_EQ(RunTool({"remove", "Game"}), 1) << "the file is held by the setup";
}

// Texts from the file and the command line never reach the terminal raw: a control byte could
// set its title, clear it or split a line.
TEST_F(RecordTool, ControlBytesAreEscapedOnOutput) {
  // The name holds an escape sequence that sets a terminal title, a BEL and a newline. The listing
  // must show them as \x1B, \x07 and \x0A, while its own line breaks stay raw newlines.
  const std::string name = "A\x1b]0;owned\x07\nB";
  ASSERT_EQ(RunLogic({"--file", File(), "add", name, "C:\\A\x1b[2J", Live()}).code, 0);
  const Result listed = RunLogic({"--file", File(), "list"});
  ASSERT_EQ(listed.code, 0);
  const Result usage = RunLogic({"--file", File(), "frob\x1b[2J"});
  for (const std::string& text : {listed.out, listed.err, usage.err}) {
    for (char c : text) {
      // The only byte below 0x20 allowed in any output is the newline that ends a line.
      EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "raw control byte in: " << text;
    }
  }
  EXPECT_NE(listed.out.find("A\\x1B]0;owned\\x07\\x0AB"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("C:\\A\\x1B[2J"), std::string::npos) << listed.out;
}

// Device names as the record file, in every spelling: refused, and no device touched.
TEST_F(RecordTool, DeviceNamesAreRefusedAsTheRecordFile) {
  // The program runs through PrivateDevices::RunProgram, and without that private /dev the test is
  // skipped.
  if (!PrivateDevices::Available()) GTEST_SKIP() << "no private /dev here (needs a mount namespace)";
  // The spellings cover a bare relative name, upper case, device names with an extension (aux.pak,
  // lpt9.x) and numbered COM and LPT names. For each, add and list must exit 1 and leave the
  // folder empty.
  for (const std::string& file : {std::string("nul.reg"), std::string("NUL"), m_Files / "nul.reg",
                                  m_Files / "con", m_Files / "aux.pak", m_Files / "COM1", m_Files / "lpt9.x"}) {
    const std::string tool = TestSupport::BuiltToolPath("recordtool");
    EXPECT_EQ(1, PrivateDevices::RunProgram(tool, {"--file", file, "add", "Game", "C:\\Game", Live()})) << file;
    EXPECT_EQ(1, PrivateDevices::RunProgram(tool, {"--file", file, "list"})) << file;
  }
  EXPECT_TRUE(Names(m_Files.Path()).empty()) << "nothing left behind";
}

// Two programs adding at once, one through another spelling of the same file's path (here the
// verbatim prefix): they take the same lock, so no record is lost.
TEST_F(RecordTool, ConcurrentAddsThroughAnotherPathLoseNothing) {
  const std::string tool = TestSupport::BuiltToolPath("recordtool");
  const std::string plain = File();
  const std::string verbatim = "\\\\?\\" + File();
  const int rounds = 15;
  // Each round runs the plain-path add and the verbatim-path add at the same time, with n keeping
  // names unique, so 15 rounds must leave 2*15 = 30 records.
  ASSERT_NO_FATAL_FAILURE(TestSupport::RunPairsAtOnce(tool, rounds, [&](const std::string& n) {
    return std::make_pair(std::vector<std::string>{"--file", plain, "add", "P" + n, "C:\\P", Live()},
                          std::vector<std::string>{"--file", verbatim, "add", "V" + n, "C:\\V", Live()});
  }));
  Marrowstone::Base::Auxiliary::RecordLayout::ParsedFile parsed;
  std::string problem;
  // The file must also still load as well formed after the concurrent rewrites.
  ASSERT_EQ(CSetupRecordFile::LoadResult::Loaded, CSetupRecordFile::Load(plain, parsed, problem)) << problem;
  EXPECT_EQ(static_cast<size_t>(2 * rounds), parsed.m_Records.size()) << "records were lost";
  EXPECT_EQ(CSetupRecordFile::LockName(plain), CSetupRecordFile::LockName(verbatim));
}

}  // namespace
