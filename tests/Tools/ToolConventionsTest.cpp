// The conventions both tools share: a table of command lines with their exit codes and messages,
// run through the tools' logic (which captures what they write) on both targets, and a few runs of
// the programs themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base/File/CPakWriter.h"
#include "common/TestSupport.h"
#include "tools/common/ToolConsole.h"
#include "tools/packtool/PackTool.h"
#include "tools/recordtool/CSetupRecordTool.h"

namespace {

using Marrowstone::Base::Auxiliary::CSetupRecordTool;
using Marrowstone::Tools::CapturedConsole;
using TestSupport::TempDir;

// Japanese names in code page 932: 画像 (pictures), サブ (sub), 乱数 (random).
const std::string kPictures = "\x89\xE6\x91\x9C";
// Each of these strings is a run of code page 932 bytes, so every path built from them puts
// non-ASCII names through the tools' argument, message and file-name handling.
const std::string kSub = "\x83\x54\x83\x75";
const std::string kRandom = "\x97\x90\x90\x94";
const std::string kArrow = "\x81\xA8";

// Holds one in-process run of a tool. The code starts at -1 so that a run that never set it cannot
// be mistaken for any real exit code (0, 1 or 2).
struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs packtool's logic against a captured console rather than as a process. With terminal set,
// the console is treated as a terminal, which is what turns on the carriage-return progress line
// checked in SummaryVerboseAndQuiet.
Result Pack(const std::vector<std::string>& args, bool terminal = false) {
  CapturedConsole console("packtool", terminal);
  Result result;
  result.code = PackTool::Run(args, console);
  result.out = console.out;
  result.err = console.err;
  return result;
}

// Counterpart of Pack for recordtool, always as a non-terminal console.
Result Record(const std::vector<std::string>& args) {
  CapturedConsole console("recordtool");
  Result result;
  result.code = CSetupRecordTool::Run(args, console);
  result.out = console.out;
  result.err = console.err;
  return result;
}

// Counts folders as existing too, since it only asks whether any attributes can be read.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> Names(const std::string& folder) { return TestSupport::FolderEntries(folder); }

// Counts newline bytes, so a last line without a trailing newline is not counted.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// A folder 画像 with a.txt, サブ\乱数.bin and notes.bak, and its archive 画像.pak.
class ToolConventions : public ::testing::Test {
 protected:
  // Without -o, create writes the archive beside the folder under the folder's name plus .pak,
  // which is the path Pak() returns. Every test starts with that archive already present, and the
  // "exists already" cases rely on it.
  ToolConventions() {
    // EXPECT rather than ASSERT here, so a failed setup is reported while the test still runs and
    // then fails on its own checks.
    EXPECT_TRUE(CreateDirectoryA(Data().c_str(), nullptr));
    EXPECT_TRUE(CreateDirectoryA((Data() + "\\" + kSub).c_str(), nullptr));
    EXPECT_TRUE(TestSupport::WriteFileBytes(Data() + "\\a.txt", "hello\r\n"));
    EXPECT_TRUE(TestSupport::WriteFileBytes(Data() + "\\notes.bak", "old notes"));
    std::string bytes;
    // The member holds 70000 bytes, so the three members total 70016 (7 + 9 + 70000). That is
    // 68.375 KiB, which the summaries print as 68.4 KB.
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7919) >> 3);
    EXPECT_TRUE(TestSupport::WriteFileBytes(Data() + "\\" + kSub + "\\" + kRandom + ".bin", bytes));
    const Result made = Pack({"create", Data(), "-q"});
    EXPECT_EQ(0, made.code) << made.err;
  }
  std::string Data() const { return m_Dir / kPictures; }
  std::string Pak() const { return m_Dir / (kPictures + ".pak"); }

  TempDir m_Dir;
};

// Wrong use must exit 2, write exactly one message line to the error stream, and write nothing to
// the output stream.
TEST_F(ToolConventions, WrongUseIsOneLineWithExitCodeTwo) {
  const std::string data = Data(), pak = Pak();
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{}, "packtool: no command given (see 'packtool --help')\n"},
      {{"frobnicate", pak}, "packtool: unknown command 'frobnicate' (see 'packtool --help')\n"},
      {{"create", data, "--bogus"}, "packtool: unknown option '--bogus' (see 'packtool --help')\n"},
      {{"create", data, "-Z"}, "packtool: unknown option '-Z' (see 'packtool --help')\n"},
      {{"create", data, "-o"}, "packtool: option '-o' needs a value (see 'packtool --help')\n"},
      {{"create", data, "--output"}, "packtool: option '--output' needs a value (see 'packtool --help')\n"},
      {{"create", data, "--level=12"}, "packtool: the level must be 0..9, not '12' (see 'packtool --help')\n"},
      {{"create", data, "-lx"}, "packtool: the level must be 0..9, not 'x' (see 'packtool --help')\n"},
      {{"create", data, "--quiet=yes"}, "packtool: option '--quiet' takes no value (see 'packtool --help')\n"},
      {{"list", pak, "-o", data}, "packtool: option '--output' is not used by list (see 'packtool --help')\n"},
      {{"verify", pak, "-x", "*.txt"}, "packtool: option '--exclude' is not used by verify (see 'packtool --help')\n"},
      {{"create"}, "packtool: too few arguments; usage: packtool create [OPTIONS] FOLDER (see 'packtool --help')\n"},
      {{"verify", pak, "more"}, "packtool: too many arguments; usage: packtool verify [OPTIONS] PAK (see 'packtool --help')\n"},
      {{"help", "frobnicate"}, "packtool: unknown command 'frobnicate' (see 'packtool --help')\n"},
  };
  for (const auto& c : cases) {
    std::string line;
    // Renders the arguments in brackets so that a failing case can be told apart, even when an
    // argument is empty.
    for (const auto& arg : c.args) line += "[" + arg + "] ";
    const Result result = Pack(c.args);
    EXPECT_EQ(2, result.code) << line;
    EXPECT_EQ(c.says, result.err) << line;
    EXPECT_EQ("", result.out) << line;
  }
  const struct {
    std::vector<std::string> args;
    std::string says;
  } recordCases[] = {
      {{"frobnicate"}, "recordtool: unknown command 'frobnicate' (see 'recordtool --help')\n"},
      {{"list", "--file"}, "recordtool: option '--file' needs a value (see 'recordtool --help')\n"},
      {{"list", "--replace"}, "recordtool: option '--replace' is not used by list (see 'recordtool --help')\n"},
      {{"add", "--file", m_Dir / "r.reg", "N", "Game", "C:\\Game\\x"},
       "recordtool: FOLDER 'Game' is not a full path (C:\\... or \\\\server\\share\\...); the setup resolves no "
       "relative path (see 'recordtool --help')\n"},
      {{"add", "--file", m_Dir / "r.reg", "N", "C:\\Game", "sys_1.pak"},
       "recordtool: CHECK-PATH 'sys_1.pak' is not a full path (C:\\... or \\\\server\\share\\...); the setup "
       "resolves no relative path (see 'recordtool --help')\n"},
      {{"add", "--file", m_Dir / "r.reg", "N\x82", "C:\\Game", "C:\\Game\\x"},
       "recordtool: NAME 'N\x82' is not code page 932 text; the setup could not read it (see 'recordtool --help')\n"},
  };
  // The last three cases each point at r.reg, and each must be refused before anything is written
  // there.
  for (const auto& c : recordCases) {
    const Result result = Record(c.args);
    EXPECT_EQ(2, result.code) << c.says;
    EXPECT_EQ(c.says, result.err);
  }
  // This check covers every record case above, including the ones that would otherwise add a
  // record.
  EXPECT_FALSE(Exists(m_Dir / "r.reg")) << "nothing written on wrong use";
}

// Help and version requests exit 0 and print only to the output stream, so they can be piped.
TEST_F(ToolConventions, HelpAndVersionGoToStandardOutput) {
  const struct {
    std::vector<std::string> args;
    std::string has;
  } cases[] = {
      {{"--help"}, "Exit codes: 0 done; 1 failed, or damaged input found; 2 wrong use"},
      {{"-h"}, "a pipe or file gets code page 932 bytes, or UTF-8 with --utf8"},
      {{"help"}, "usage: packtool COMMAND [OPTIONS] ..."},
      {{"help", "single"}, "init.ini -> init105110105.pak, README -> README.pak"},
      {{"single", "--help"}, "usage: packtool single [OPTIONS] FILE"},
      {{"--version"}, "packtool 1."},
  };
  for (const auto& c : cases) {
    const Result result = Pack(c.args);
    EXPECT_EQ(0, result.code) << c.has;
    EXPECT_NE(std::string::npos, result.out.find(c.has)) << result.out;
    EXPECT_EQ("", result.err);
  }
  // recordtool also takes help for a single command.
  const Result help = Record({"help", "add"});
  EXPECT_EQ(0, help.code);
  EXPECT_NE(std::string::npos, help.out.find("FLAG is 0 or 1")) << help.out;
  EXPECT_NE(std::string::npos, Record({"--version"}).out.find("recordtool 1."));
}

// Failures exit 1. Each message starts with the tool's name and the path as the user gave it, then
// gives the reason.
TEST_F(ToolConventions, FailuresNameTheUsersPathAndTheReason) {
  const std::string pak = Pak();
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"create", Data()}, "packtool: " + pak + ": exists already (-f replaces it)\n"},
      {{"create", m_Dir / "missing"}, "packtool: " + m_Dir / "missing" + ": cannot be packed (no such file)\n"},
      {{"list", m_Dir / "missing.pak"}, "packtool: " + m_Dir / "missing.pak" + ": cannot open (no such file)\n"},
      {{"single", Data()}, "packtool: " + Data() + ": cannot be read (a folder; create packs folders)\n"},
      {{"extract", pak}, "packtool: " + Data() + ": exists already; name another folder with -o, or extract into "
                                                 "it with -f\n"},
      {{"extract", pak, "*.none", "b*"}, "packtool: " + pak + ": no member matches '*.none'\npacktool: " + pak +
                                             ": no member matches 'b*'\n"},
      {{"list", pak, "nothing"}, "packtool: " + pak + ": no member matches 'nothing'\n"},
      // The output's folder is a file: it cannot be made.
      {{"create", Data(), "-o", Data() + "\\a.txt\\x.pak"},
       "packtool: " + Data() + "\\a.txt: cannot create the folder (a file of that name exists)\n"},
  };
  for (const auto& c : cases) {
    const Result result = Pack(c.args);
    EXPECT_EQ(1, result.code) << c.says;
    EXPECT_EQ(c.says, result.err);
  }
  const Result missing = Record({"list", "--file", m_Dir / "none.reg"});
  EXPECT_EQ(1, missing.code);
  EXPECT_EQ("recordtool: " + m_Dir / "none.reg" +
                ": no record file (nothing is recorded for this user yet; 'recordtool add' creates it)\n",
            missing.err);
  // After every failure, the folder holds only what the fixture made, so no failed run left a
  // partial output.
  EXPECT_EQ((std::vector<std::string>{kPictures, kPictures + ".pak"}), Names(m_Dir.Path())) << "nothing left behind";
}

TEST_F(ToolConventions, SummaryVerboseAndQuiet) {
  const Result extracted = Pack({"extract", Pak(), "-o", m_Dir / "out"});
  ASSERT_EQ(0, extracted.code) << extracted.err;
  EXPECT_EQ("", extracted.out);
  // The summary goes to the error stream, leaving the output stream empty for piping; 68.4 KB is
  // the 70016 bytes worked out in the fixture.
  EXPECT_EQ("3 files, 974 bytes " + kArrow + " 68.4 KB (in " + m_Dir / "out" + ")\n", extracted.err);

  const Result verbose = Pack({"verify", Pak(), "-v"});
  EXPECT_EQ(0, verbose.code);
  // With -v, the member names go to the output stream, one per line, with the sub-folder member
  // joined by a backslash.
  EXPECT_EQ("a.txt\nnotes.bak\n" + kSub + "\\" + kRandom + ".bin\n", verbose.out);
  EXPECT_NE(std::string::npos, verbose.err.find(", all sound\n"));

  const Result quiet = Pack({"extract", Pak(), "-o", m_Dir / "out2", "-q"});
  EXPECT_EQ(0, quiet.code);
  // -q silences both streams on success.
  EXPECT_EQ("", quiet.out + quiet.err);

  // On a terminal: progress, then its line ended before the summary.
  const Result shown = Pack({"create", Data(), "-o", m_Dir / "again.pak"}, true);
  ASSERT_EQ(0, shown.code);
  // Position 0: the progress output comes first, before anything else is written.
  EXPECT_EQ(0u, shown.err.find("\rpacking ")) << shown.err;
  // The progress line is ended with a newline right at 100%, so the summary starts on a line of
  // its own.
  EXPECT_NE(std::string::npos, shown.err.find("100% (68.4 KB of 68.4 KB)\n3 files, 68.4 KB " + kArrow)) << shown.err;
}

TEST_F(ToolConventions, ChoosingExcludingAndTheArchiveItself) {
  // kSub selects every member below that folder, and "A.TXT" matches a.txt regardless of letter
  // case. notes.bak is not chosen, so it must not appear.
  const Result chosen = Pack({"extract", Pak(), "-o", m_Dir / "out", "-v", kSub, "A.TXT"});
  ASSERT_EQ(0, chosen.code) << chosen.err;
  EXPECT_EQ("a.txt\n" + kSub + "\\" + kRandom + ".bin\n", chosen.out) << "a folder's name and any letter case";
  EXPECT_EQ((std::vector<std::string>{"a.txt", kSub}), Names(m_Dir / "out"));

  // An archive written into the folder it packs, over an earlier one (-f): never a member.
  ASSERT_TRUE(TestSupport::WriteFileBytes(Data() + "\\self.pak", "earlier"));
  // The output lies inside the folder being packed and replaces an earlier self.pak because of -f.
  // With *.bak excluded, only a.txt and the .bin remain, which is the "2 files" and "1 left out"
  // expected below.
  const Result self = Pack({"create", Data(), "-o", Data() + "\\self.pak", "-f", "-x", "*.bak"});
  ASSERT_EQ(0, self.code) << self.err;
  EXPECT_NE(std::string::npos, self.err.find("2 files, ")) << self.err;
  EXPECT_NE(std::string::npos, self.err.find(" (1 left out by -x)\n")) << self.err;
  const Result listed = Pack({"list", Data() + "\\self.pak"});
  EXPECT_EQ(std::string::npos, listed.out.find("self.pak")) << listed.out;
  EXPECT_EQ(std::string::npos, listed.out.find("notes.bak")) << listed.out;
  // With self.pak and notes.bak absent, the fixed line count shows that no other entry slipped
  // into the listing.
  EXPECT_EQ(3u, Lines(listed.out)) << listed.out;
}

TEST_F(ToolConventions, OverwritePolicyIsTheSameForEveryCommand) {
  ASSERT_EQ(0, Pack({"extract", Pak(), "-o", m_Dir / "out", "-q"}).code);
  ASSERT_TRUE(TestSupport::WriteFileBytes(m_Dir / "out\\a.txt", "mine"));
  // Every member already exists after the first extraction, so all three are named in the message,
  // and the refusal covers the whole run, not only the changed a.txt.
  const Result clash = Pack({"extract", Pak(), "-o", m_Dir / "out"});
  EXPECT_EQ(1, clash.code);
  EXPECT_EQ("packtool: " + m_Dir / "out" + ": 3 files exist already (a.txt, notes.bak, " + kSub + "\\" + kRandom +
                ".bin); nothing extracted (-f overwrites)\n",
            clash.err);
  std::string bytes;
  ASSERT_TRUE(TestSupport::ReadFileBytes(m_Dir / "out\\a.txt", bytes));
  // The refused run left the user's edit in place.
  EXPECT_EQ("mine", bytes);
  // -f overwrites, restoring the member's bytes.
  EXPECT_EQ(0, Pack({"extract", Pak(), "-o", m_Dir / "out", "-f", "-q"}).code);
  ASSERT_TRUE(TestSupport::ReadFileBytes(m_Dir / "out\\a.txt", bytes));
  EXPECT_EQ("hello\r\n", bytes);

  // single: an existing output is refused; a missing output folder is made.
  EXPECT_EQ(0, Pack({"single", Data() + "\\a.txt", "-o", m_Dir / "new\\deeper", "-q"}).code);
  // single names its output after the file's stem followed by the decimal byte values of the
  // extension's letters. Here "txt" gives 116 120 116, matching the help's init.ini ->
  // init105110105.pak example. The missing folders new\deeper were created.
  EXPECT_TRUE(Exists(m_Dir / "new\\deeper\\a116120116.pak"));
  const Result again = Pack({"single", Data() + "\\a.txt", "-o", m_Dir / "new\\deeper"});
  EXPECT_EQ(1, again.code);
  // A second single run into the same folder is refused, naming the full output path.
  EXPECT_EQ("packtool: " + m_Dir / "new\\deeper\\a116120116.pak" + ": exists already (-f replaces it)\n", again.err);
  EXPECT_EQ(0, Pack({"single", Data() + "\\a.txt", "-o", m_Dir / "new\\deeper", "-f", "-q"}).code);
}

// Verify reports a member whose name is a Windows device, and counts it among the damaged or
// refused ones, so verify exits 1 even though the archive itself reads.
TEST_F(ToolConventions, VerifyReportsNamesThatExtractRefuses) {
  std::string archive;
  ASSERT_TRUE(Marrowstone::Base::File::CPakWriter::BuildArchive({{"ok.txt", "fine"}, {"sub\\nul.txt", "x"}}, 6, archive));
  ASSERT_TRUE(TestSupport::WriteFileBytes(m_Dir / "devices.pak", archive));
  const Result result = Pack({"verify", m_Dir / "devices.pak"});
  EXPECT_EQ(1, result.code);
  EXPECT_EQ("packtool: " + m_Dir / "devices.pak" +
                ": member sub\\nul.txt names a device on Windows (nul, con, aux, prn, com1-9, lpt1-9); extract would "
                "skip it\npacktool: " +
                m_Dir / "devices.pak" + ": 1 of 2 members damaged or refused\n",
            result.err);
}

TEST_F(ToolConventions, RecordToolListsReplacesAndReportsDamage) {
  const std::string file = m_Dir / "records.reg";
  const std::string name = "\x90\xAF\x8C\xA9\x82\xCC\x8B\x75";  // 星見の丘
  // Takes the --file=VALUE form here, and the separate-value form in the next add.
  ASSERT_EQ(0, Record({"add", "--file=" + file, name, m_Dir.Path(), Data()}).code);
  ASSERT_EQ(0, Record({"add", "--file", file, name, "C:\\Other", Data(), "", "1"}).code);
  // Both records with the same name are replaced by the one new record, and the message reports
  // how many were replaced.
  const Result replaced = Record({"replace", "--file", file, name, m_Dir.Path(), Data() + "\\a.txt"});
  EXPECT_EQ(0, replaced.code) << replaced.err;
  EXPECT_EQ("Replaced 2 records named '" + name + "' by record 1 in " + file + "\n", replaced.out);
  const Result listed = Record({"list", "--file", file});
  EXPECT_EQ(0, listed.code);
  EXPECT_NE(std::string::npos, listed.out.find("Records: 1\n")) << listed.out;
  EXPECT_NE(std::string::npos, listed.out.find("  check:   " + Data() + "\\a.txt\n")) << listed.out;
  // add with --replace is accepted as an alternative to the replace command.
  EXPECT_EQ(0, Record({"add", "--replace", "--file", file, name, m_Dir.Path(), Data(), "-q"}).code);

  std::string bytes;
  ASSERT_TRUE(TestSupport::ReadFileBytes(file, bytes));
  // Cutting off the last 10 bytes damages the record file.
  ASSERT_TRUE(TestSupport::WriteFileBytes(file, bytes.substr(0, bytes.size() - 10)));
  const Result damaged = Record({"list", "--file", file});
  EXPECT_EQ(1, damaged.code);
  EXPECT_NE(std::string::npos, damaged.err.find(": damaged (")) << damaged.err;
  EXPECT_NE(std::string::npos, damaged.err.find("To repair it, keep a copy of the file")) << damaged.err;
  // The damage report, repair advice included, stays on a single line.
  EXPECT_EQ(1u, Lines(damaged.err));
}

// The programs themselves: their exit codes as a process, on both targets.
TEST_F(ToolConventions, ProgramsKeepTheExitCodes) {
  const std::string packtool = TestSupport::BuiltToolPath("packtool");
  const std::string recordtool = TestSupport::BuiltToolPath("recordtool");
  // As processes, the tools keep the in-process exit codes: 0 for version, 2 for list without a
  // PAK.
  EXPECT_EQ(0, TestSupport::RunProgram(packtool, {"--version"}));
  EXPECT_EQ(2, TestSupport::RunProgram(packtool, {"list"}));
  // A selector that matches no member makes list fail with 1.
  EXPECT_EQ(1, TestSupport::RunProgram(packtool, {"list", Pak(), "none", "-q"}));
  EXPECT_EQ(1, TestSupport::RunProgram(packtool, {"extract", Pak(), "-q"})) << "the folder of that name exists";
  // Japanese arguments; extract makes a new folder named after the archive.
  ASSERT_EQ(0, TestSupport::RunProgram(packtool, {"create", Data(), "-o", m_Dir / (kRandom + ".pak"), "-q"}));
  // With no -o, extract makes a folder named after the archive, here m_Dir\kRandom, and takes only
  // members under kSub.
  EXPECT_EQ(0, TestSupport::RunProgram(packtool, {"extract", m_Dir / (kRandom + ".pak"), "-q", kSub}));
  EXPECT_TRUE(Exists(m_Dir / (kRandom + "\\" + kSub + "\\" + kRandom + ".bin")));
  EXPECT_FALSE(Exists(m_Dir / (kRandom + "\\a.txt"))) << "only the chosen member";
  // "rel" is not a full path, so this is wrong use and exits 2; nothing is written.
  EXPECT_EQ(2, TestSupport::RunProgram(recordtool, {"add", "--file", m_Dir / "r.reg", "N", "rel", "C:\\x"}));
  // The refused add left no record file, so list fails with 1.
  EXPECT_EQ(1, TestSupport::RunProgram(recordtool, {"list", "--file", m_Dir / "r.reg"}));
}

}  // namespace
