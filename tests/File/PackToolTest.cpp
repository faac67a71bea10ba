// The pack tool end to end: its archives and single files read back through CFile, its
// extraction, verification and exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#  include <sys/resource.h>
#endif

#include "Base/File/CFile.h"
#include "File/FrameworkLoad.h"
#include "Base/File/CPakWriter.h"
#include "File/HandPak.h"
#include "common/PrivateDevices.h"
#include "common/TestSupport.h"

namespace {

using Marrowstone::Base::File::CFile;
using TestSupport::TempDir;

// Runs the pack tool built beside the tests with `args`; its exit code, or -1.
long RunTool(const std::vector<std::string>& args) {
  return TestSupport::RunProgram(TestSupport::BuiltToolPath("packtool"), args);
}

// Runs it where the null device is private to the run (PrivateDevices.h): for runs that name
// devices, whose faults would harm the machine's own.
long RunGuarded(const std::vector<std::string>& args) {
  return PrivateDevices::RunProgram(TestSupport::BuiltToolPath("packtool"), args);
}

std::vector<std::string> Names(const std::string& folder) { return TestSupport::FolderEntries(folder); }

using FileTest::Load;

std::string Contents(const std::string& path) {
  std::string bytes;
  return TestSupport::ReadFileBytes(path, bytes) ? bytes : "<missing>";
}

struct Sample {
  std::string name;
  std::string data;
};

std::vector<Sample> Samples() {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i * 7919 % 1000) + "\n";
  return {{"init.ini", "AppName Game\r\n"},
          {"empty.txt", ""},
          {"sub\\deeper\\big.txt", big},
          {"sub\\\x83\x5c\x83\x74\x83\x67.txt", "shift-jis name"}};
}

void WriteTree(const std::string& root, const std::vector<Sample>& samples) {
  ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((root + "\\sub").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((root + "\\sub\\deeper").c_str(), nullptr));
  for (const auto& sample : samples) ASSERT_TRUE(TestSupport::WriteFileBytes(root + "\\" + sample.name, sample.data));
}

TEST(PackTool, ArchivesReadBackThroughTheFramework) {
  TempDir dir;
  const auto samples = Samples();
  WriteTree(dir / "data", samples);
  for (const char* level : {"0", "1", "9"}) {
    ASSERT_EQ(0, RunTool({"create", dir / "data", "-o", dir / "pack.pak", "-l", level, "-q", "-f"})) << level;
    EXPECT_EQ(0, RunTool({"verify", dir / "pack.pak", "-q"}));
    EXPECT_EQ(0, RunTool({"list", dir / "pack.pak"}));
    // The archive stands for the folder "pack", which does not exist as plain files.
    for (const auto& sample : samples) {
      EXPECT_EQ(sample.data, Load(dir / "pack\\" + sample.name)) << sample.name << " level " << level;
    }
  }
  ASSERT_EQ(0, RunTool({"extract", dir / "pack.pak", "-o", dir / "out", "-q"}));
  for (const auto& sample : samples) EXPECT_EQ(sample.data, Contents(dir / "out\\" + sample.name)) << sample.name;
  EXPECT_EQ(1, RunTool({"extract", dir / "pack.pak", "-o", dir / "out", "-q"})) << "existing files are kept";
  EXPECT_EQ(0, RunTool({"extract", dir / "pack.pak", "-o", dir / "out", "-q", "--force"}));
}

TEST(PackTool, SingleFilesReadBackThroughTheFramework) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "cfg").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir / "src").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "src\\init.ini", "AppName Game\r\n"));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "src\\README", "read me"));
  ASSERT_EQ(0, RunTool({"single", dir / "src\\init.ini", "-o", dir / "cfg", "-q"}));
  ASSERT_EQ(0, RunTool({"single", dir / "src\\README", "-o", dir / "cfg", "-q"}));
  EXPECT_NE("<missing>", Contents(dir / "cfg\\init105110105.pak"));
  EXPECT_EQ("AppName Game\r\n", Load(dir / "cfg\\init.ini"));
  EXPECT_EQ("read me", Load(dir / "cfg\\README"));
  EXPECT_EQ(0, RunTool({"verify", dir / "cfg\\README.pak", "-q"}));
}

TEST(PackTool, DamagedInputFailsAndMisuseIsAUsageError) {
  TempDir dir;
  const std::string good = HandPak::Archive(
      HandPak::Entry(std::string("a.txt", 6), HandPak::kKeyA, 14 + 18 + 4, 24), HandPak::HelloBlob());
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "good.pak", good));
  EXPECT_EQ(0, RunTool({"verify", dir / "good.pak", "-q"})) << "a hand-made archive verifies";
  std::string damaged = good;
  damaged[good.size() - 10] ^= 0x40;
  const struct {
    const char* what;
    std::string bytes;
  } broken[] = {
      {"damaged stream", damaged},
      {"truncated", good.substr(0, good.size() - 3)},
      {"wrong magic", "VELTPACK4X" + good.substr(10)},
      {"lying directory size", HandPak::ArchiveHeader(0x7FFFFFFF) + good.substr(14)},
      {"empty file", ""},
  };
  for (const auto& c : broken) {
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "bad.pak", c.bytes));
    EXPECT_EQ(1, RunTool({"verify", dir / "bad.pak", "-q"})) << c.what;
  }
  EXPECT_EQ(1, RunTool({"list", dir / "missing.pak"}));
  EXPECT_EQ(1, RunTool({"create", dir / "no-such-folder", "-q"}));
  EXPECT_EQ(2, RunTool({}));
  EXPECT_EQ(2, RunTool({"frobnicate", dir / "good.pak"}));
  EXPECT_EQ(2, RunTool({"create", dir / "x", "-l", "10"}));
  EXPECT_EQ(2, RunTool({"create", dir / "x", "--bogus"}));
  EXPECT_EQ(2, RunTool({"create"}));
  EXPECT_EQ(0, RunTool({"--help"}));
}

TEST(PackTool, FailedCreateKeepsAnExistingArchive) {
  TempDir dir;
  WriteTree(dir / "data", Samples());
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "data.pak", "earlier archive"));
  // An input that cannot be read (held open without sharing) fails the run.
  const std::string locked = dir / "data\\init.ini";
  HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  EXPECT_EQ(1, RunTool({"create", dir / "data", "-q", "-f"}));
  CloseHandle(holder);
  EXPECT_EQ("earlier archive", Contents(dir / "data.pak"));
  EXPECT_EQ(1, RunTool({"create", dir / "data", "-q"})) << "replaced only with -f";
  EXPECT_EQ(0, RunTool({"create", dir / "data", "-q", "-f"}));
  EXPECT_EQ(0, RunTool({"verify", dir / "data.pak", "-q"}));
}

// A member whose blob starts at 2 GiB or later (the archive is sparse: only its ends are written).
TEST(PackTool, MembersPastTwoGiBAreRead) {
  TempDir dir;
  const uint32_t offset = 0x80000010u;
  const std::string path = dir / "far.pak";
  ASSERT_TRUE(TestSupport::WriteFileBytes(
      path, HandPak::Archive(HandPak::Entry(std::string("a.txt", 6), HandPak::kKeyA, offset, 24), "")));
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  LONG high = 0;
  ASSERT_EQ(offset, SetFilePointer(file, static_cast<LONG>(offset), &high, FILE_BEGIN));
  const std::string blob = HandPak::HelloBlob();
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, blob.data(), static_cast<DWORD>(blob.size()), &written, nullptr));
  CloseHandle(file);
  EXPECT_EQ(0, RunTool({"verify", path, "-q"}));
  EXPECT_EQ(0, RunTool({"list", path}));
  ASSERT_EQ(0, RunTool({"extract", path, "-o", dir / "out", "-q"}));
  EXPECT_EQ(HandPak::kHelloText, Contents(dir / "out\\a.txt"));
}

TEST(PackTool, ExtractKeepsMembersInsideTheTarget) {
  // "..." and ".. " name the parent too once Windows drops a component's trailing dots and
  // spaces.
  for (const std::string name : {"..\\evil.txt", "...\\evil.txt", ".. \\evil.txt"}) {
    TempDir dir;
    uint32_t key = 0;  // ASCII only: the bytes' sum
    for (char c : name) key += static_cast<unsigned char>(c);
    const std::string field = name + '\0';
    const uint32_t offset = 14 + 4 + static_cast<uint32_t>(field.size()) + 8 + 4;
    ASSERT_TRUE(TestSupport::WriteFileBytes(
        dir / "bad.pak", HandPak::Archive(HandPak::Entry(field, key, offset, 24), HandPak::HelloBlob())));
    ASSERT_TRUE(CreateDirectoryA((dir / "target").c_str(), nullptr));
    EXPECT_EQ(1, RunTool({"extract", dir / "bad.pak", "-o", dir / "target", "-q"})) << name;
    EXPECT_EQ("<missing>", Contents(dir / "evil.txt")) << name;
  }
}

// Device names ("nul", "NUL.pak", "con", "aux.pak", "COM1", "lpt9.x") as the output, as member
// names and as the archive: refused, with nothing written and no device touched.
TEST(PackTool, DeviceNamesAreRefusedInEveryPosition) {
  if (!PrivateDevices::Available()) GTEST_SKIP() << "no private /dev here (needs a mount namespace)";
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "data").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "data\\a.txt", "data"));
  for (const std::string& output : {std::string("NUL"), std::string("nul.pak"), dir / "NUL.pak", dir / "nul",
                                    dir / "con", dir / "aux.pak", dir / "COM1", dir / "lpt9.x"}) {
    EXPECT_EQ(1, RunGuarded({"create", dir / "data", "-o", output, "-q"})) << output;
  }
  for (const std::string& pak : {std::string("NUL"), dir / "con.pak", dir / "NUL.pak"}) {
    EXPECT_EQ(1, RunGuarded({"list", pak})) << pak;
    EXPECT_EQ(1, RunGuarded({"verify", pak, "-q"})) << pak;
    EXPECT_EQ(1, RunGuarded({"extract", pak, "-o", dir / "out", "-q"})) << pak;
  }
  std::string archive;
  ASSERT_TRUE(Marrowstone::Base::File::CPakWriter::BuildArchive(
      {{"ok.txt", "fine"}, {"nul.txt", "x"}, {"NUL", "x"}, {"sub\\CON", "x"}, {"lpt9.x", "x"}, {"Aux.pak\\y", "x"},
       {"com1.tar.gz", "x"}},
      9, archive));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "devices.pak", archive));
  EXPECT_EQ(1, RunGuarded({"extract", dir / "devices.pak", "-o", dir / "out", "-f", "-q"}));
  EXPECT_EQ("fine", Contents(dir / "out\\ok.txt"));
  EXPECT_EQ((std::vector<std::string>{"ok.txt"}), Names(dir / "out")) << "only the file of a plain name";
  EXPECT_EQ((std::vector<std::string>{"data", "devices.pak", "out"}), Names(dir.Path())) << "nothing left behind";
}

#ifndef _WIN32
// A forced extraction that is cut off partway (here the system kills the tool when a file
// passes the size limit) leaves the file it was replacing as it was.
TEST(PackTool, ForcedExtractCutOffKeepsTheOldFile) {
  TempDir dir;
  const auto samples = Samples();
  WriteTree(dir / "data", samples);
  ASSERT_EQ(0, RunTool({"create", dir / "data", "-o", dir / "pack.pak", "-q"}));
  ASSERT_TRUE(CreateDirectoryA((dir / "out").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir / "out\\sub").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((dir / "out\\sub\\deeper").c_str(), nullptr));
  const std::string old(100000, 'o');
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "out\\sub\\deeper\\big.txt", old));

  // The limit is inherited by the tool; the test itself writes nothing until it is lifted.
  rlimit before{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
  rlimit limited = before;
  limited.rlim_cur = 64 << 10;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
  // One thread, so that the members before the cut are done when it comes.
  const long code = RunTool({"extract", dir / "pack.pak", "-o", dir / "out", "-q", "--force", "-j", "1"});
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &before));

  EXPECT_EQ(1, code) << "a write past the limit fails like a full disk";
  EXPECT_TRUE(Contents(dir / "out\\sub\\deeper\\big.txt") == old) << "the old file was changed";
  EXPECT_EQ(samples[0].data, Contents(dir / "out\\init.ini"));  // before the cut: extracted
}
#endif

}  // namespace
