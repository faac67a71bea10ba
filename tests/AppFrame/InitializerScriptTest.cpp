// The settings script: the line rules of CScriptReader (table-driven, in memory) and
// CInitializerScript reading "cfg\init.ini" from disk or from a pack.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Base/AppFrame/CInitializerScript.h"
#include "Base/File/CPakWriter.h"
#include "Base/File/CScriptReader.h"
#include "common/TestSupport.h"

namespace {

using Marrowstone::Base::AppFrame::CInitializerScript;
using Marrowstone::Base::File::CPakWriter;
using Marrowstone::Base::File::CScriptReader;
using Entries = std::vector<std::pair<std::string, std::string>>;
using TestSupport::TempDir;

// Every (key, value) line that the reader hands out for `content`.
Entries Parse(const std::string& content) {
  CScriptReader reader;
  EXPECT_TRUE(reader.Assign(content.data(), static_cast<uint32_t>(content.size())));
  Entries entries;
  std::string fields[2];
  while (reader.ReadFields(fields, 2)) {
    entries.emplace_back(fields[0], fields[1]);
    // A reader that stopped advancing would loop forever; more entries than bytes plus one can
    // only mean that.
    if (entries.size() > content.size() + 1) {
      ADD_FAILURE() << "more lines than bytes";
      break;
    }
  }
  EXPECT_TRUE(fields[0].empty() && fields[1].empty()) << "exhausted reads leave empty fields";
  EXPECT_TRUE(reader.IsEnd());
  return entries;
}

// Builds a string byte by byte, so bytes above 0x7F and line breaks can be listed as numbers next
// to letters.
std::string Text(std::initializer_list<unsigned> bytes) {
  std::string out;
  for (unsigned b : bytes) out += static_cast<char>(b);
  return out;
}

TEST(ScriptReader, LineRules) {
  // Shift-JIS: 83 5C (trail '\'), 83 7C (trail '|'), 81 40 (full-width space), 95 5C.
  const std::string sjis = Text({0x83, 0x5C, 0x83, 0x7C, 0x81, 0x40, 0x95, 0x5C});
  // A run of blanks collapses to one separator, but a comma next to another separator leaves an
  // empty value, and a leading tab gives an empty key.
  const struct {
    const char* rule;
    std::string content;
    Entries entries;
  } cases[] = {
      {"empty file", "", {}},
      {"only line breaks", "\n\r\n\n", {}},
      {"no equals sign rule", "KEY=VALUE\n", {{"KEY=VALUE", ""}}},
      {"no sections", "[KEY]\n", {{"[KEY]", ""}}},
      {"key alone", "KEY\n", {{"KEY", ""}}},
      {"run of spaces", "KEY   VALUE\n", {{"KEY", "VALUE"}}},
      {"tab", "KEY\tVALUE\n", {{"KEY", "VALUE"}}},
      {"mixed blanks pack to the first", "KEY\t \t VALUE\n", {{"KEY", "VALUE"}}},
      {"comma", "KEY,VALUE\n", {{"KEY", "VALUE"}}},
      {"comma then space", "KEY, VALUE\n", {{"KEY", ""}}},
      {"space then comma", "KEY ,VALUE\n", {{"KEY", ""}}},
      {"two commas", "KEY,,VALUE\n", {{"KEY", ""}}},
      {"third field dropped", "KEY VALUE third\n", {{"KEY", "VALUE"}}},
      {"one leading space skipped", " KEY VALUE\n", {{"KEY", "VALUE"}}},
      {"leading blanks pack, then one skipped", "   KEY VALUE\n", {{"KEY", "VALUE"}}},
      {"leading tab is a separator", "\tKEY VALUE\n", {{"", "KEY"}}},
      {"comment after the value", "KEY VALUE // note\n", {{"KEY", "VALUE"}}},
      {"comment glued to the value", "KEY VALUE//note\n", {{"KEY", "VALUE"}}},
      {"comment line", "// note\n", {}},
      {"blanks before a comment stay", "   // note\n", {{"", ""}}},
      {"single slash inside", "KEY a/b\n", {{"KEY", "a/b"}}},
      {"single slash at the end", "KEY a/\n", {{"KEY", "a/"}}},
      {"last line split as it stands", "A B\nKEY  VALUE", {{"A", "B"}, {"KEY", ""}}},
      {"last line keeps its comment", "// note", {{"//", "note"}}},
      {"repeated keys all kept", "K V1\nK V2\n", {{"K", "V1"}, {"K", "V2"}}},
      {"Shift-JIS trail bytes", "KEY " + sjis + "\n", {{"KEY", sjis}}},
      {"Shift-JIS trail byte 0x2C/0x20 not a separator", Text({'K', ' ', 0x81, 0x2C, 0x81, 0x20, 'x', '\n'}),
       {{"K", Text({0x81, 0x2C, 0x81, 0x20, 'x'})}}},
      {"CR LF", "K V\r\nK2 V2\r\n", {{"K", "V"}, {"K2", "V2"}}},
      {"lone CR dropped", "K\rEY V\r\n", {{"KEY", "V"}}},
      {"empty lines skipped", "\n\nK V\n\n", {{"K", "V"}}},
      {"lead byte takes the line feed", Text({'K', ' ', 0x81, '\n', 'X', ' ', 'Y', '\n'}),
       {{"K", Text({0x81, '\n', 'X'})}}},
      {"lead byte takes the CR", Text({'K', ' ', 0x81, '\r', '\n'}), {{"K", Text({0x81, '\r'})}}},
      {"lead byte ends the file", Text({'K', ' ', 0x81}), {{"K", Text({0x81})}}},
      {"lead byte before the file's last line feed", Text({'K', ' ', 'v', 0x81, '\n'}),
       {{"K", Text({'v', 0x81, '\n'})}}},
      {"trail byte '/' does not start a comment", Text({'K', ' ', 0x9F, '/', '/', '\n'}),
       {{"K", Text({0x9F, '/', '/'})}}},
      {"NUL bytes are ordinary", std::string("K\0Y V\0\n", 7), {{std::string("K\0Y", 3), std::string("V\0", 2)}}},
  };
  // Each case reads two fields per line; a last line without a line break is split without packing
  // blanks or dropping comments, and a lead byte always takes the next byte, even a CR or line
  // feed, into its field.
  for (const auto& c : cases) {
    EXPECT_EQ(c.entries, Parse(c.content)) << c.rule;
  }
}

TEST(ScriptReader, MegabyteLinesAndManyFields) {
  // A megabyte-long value comes back whole, and the next line is still read.
  const std::string value(1 << 20, 'v');
  EXPECT_EQ(Entries({{"KEY", value}, {"B", "C"}}), Parse("KEY " + value + "\nB C\n"));
  CScriptReader reader;
  // With six fields, comma, space and tab each separate, and two commas in a row give one empty
  // field.
  const std::string line = "a,b c\td,,e\n";
  ASSERT_TRUE(reader.Assign(line.data(), static_cast<uint32_t>(line.size())));
  std::string fields[6];
  ASSERT_TRUE(reader.ReadFields(fields, 6));
  EXPECT_EQ("a", fields[0]);
  EXPECT_EQ("b", fields[1]);
  EXPECT_EQ("c", fields[2]);
  EXPECT_EQ("d", fields[3]);
  EXPECT_EQ("", fields[4]);
  EXPECT_EQ("e", fields[5]);
  // The single line is used up, so the next read fails.
  EXPECT_FALSE(reader.ReadFields(fields, 6));
}

TEST(ScriptReader, NothingLoadedReadsNothing) {
  CScriptReader reader;
  EXPECT_TRUE(reader.IsEnd());
  // The fields are preset so the test sees that a failed read clears them.
  std::string fields[2] = {"x", "y"};
  EXPECT_FALSE(reader.ReadFields(fields, 2));
  EXPECT_EQ("", fields[0]);
  EXPECT_EQ("", fields[1]);
  TempDir dir;
  // A failed Open leaves the reader at its end.
  EXPECT_FALSE(reader.Open((dir / "missing.ini").c_str()));
  EXPECT_TRUE(reader.IsEnd());
  ASSERT_TRUE(reader.Assign("A B\n", 4));
  // Release drops the assigned buffer and returns the reader to its end state.
  reader.Release();
  EXPECT_TRUE(reader.IsEnd());
}

using CurrentFolder = TestSupport::ScopedCurrentFolder;

// CRLF lines with a comment line, separators of several blanks and of a comma, a repeated AppName
// and a key with no value.
const char kSettings[] =
    "// settings\r\n"
    "AppName   Game\r\n"
    "DiskDirectory,data\r\n"
    "Caption \x83\x5c\x83\x74\x83\x67\r\n"
    "AppName Second\r\n"
    "NoValue\r\n";

// A key with no value reads the same as a missing key: empty.
void ExpectSettings(const CInitializerScript& script) {
  EXPECT_EQ("Game", script.GetValue("AppName")) << "the first line with the key wins";
  EXPECT_EQ("data", script.GetValue("DiskDirectory"));
  EXPECT_EQ("\x83\x5c\x83\x74\x83\x67", script.GetValue("Caption"));
  EXPECT_EQ("", script.GetValue("appname")) << "keys compare case-sensitively";
  EXPECT_EQ("", script.GetValue("NoValue"));
  EXPECT_EQ("", script.GetValue("Missing"));
}

TEST(InitializerScript, ReadsCfgInitIniFromTheCurrentFolder) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "cfg").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "cfg\\init.ini", kSettings));
  // The script is read during construction, from cfg\init.ini relative to the current folder, so
  // the folder is switched first.
  CurrentFolder here(dir.Path());
  CInitializerScript script;
  ExpectSettings(script);
}

TEST(InitializerScript, ReadsCfgInitIniFromAnArchiveOrSingleFile) {
  std::string archive, single;
  // The same settings, packed once as an archive holding init.ini and once as a single packed
  // file.
  ASSERT_TRUE(CPakWriter::BuildArchive({{"init.ini", kSettings}}, 9, archive));
  ASSERT_TRUE(CPakWriter::BuildSingle("init.ini", kSettings, 9, single));
  {
    TempDir dir;
    // Stored as cfg.pak in the current folder, with no cfg folder at all.
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "cfg.pak", archive));
    CurrentFolder here(dir.Path());
    CInitializerScript script;
    ExpectSettings(script);
  }
  {
    TempDir dir;
    ASSERT_TRUE(CreateDirectoryA((dir / "cfg").c_str(), nullptr));
    // Stored as the single-file pack inside the cfg folder.
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "cfg\\init105110105.pak", single));
    CurrentFolder here(dir.Path());
    CInitializerScript script;
    ExpectSettings(script);
  }
}

TEST(InitializerScript, MissingOrEmptyFileGivesNoEntries) {
  TempDir dir;
  CurrentFolder here(dir.Path());
  // An empty folder holds nothing to read, so every key is empty.
  CInitializerScript script;
  EXPECT_EQ("", script.GetValue("AppName"));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "settings.ini", kSettings));
  ASSERT_TRUE(script.LoadScript((dir / "settings.ini").c_str()));
  EXPECT_EQ("Game", script.GetValue("AppName"));
  EXPECT_FALSE(script.LoadScript((dir / "missing.ini").c_str()));
  EXPECT_EQ("", script.GetValue("AppName")) << "a failed load leaves the entries empty";
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "empty.ini", ""));
  // An empty file loads successfully and yields no entries.
  EXPECT_TRUE(script.LoadScript((dir / "empty.ini").c_str()));
  EXPECT_EQ("", script.GetValue("AppName"));
}

}  // namespace
