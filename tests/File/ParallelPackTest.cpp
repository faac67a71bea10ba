// The pack tool on several threads: archives the same as on one, members of several blocks, a
// failing member named and nothing left behind, and the in-order pool under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#ifndef _WIN32
#  include <csignal>
#  include <sys/resource.h>
#endif

#include "Base/File/CFile.h"
#include "File/FrameworkLoad.h"
#include "Base/File/CPakWriter.h"
#include "Base/File/CReplacingWriter.h"
#include "common/TestSupport.h"
#include "tools/packtool/BlobPacker.h"
#include "tools/packtool/InOrderPool.h"
#include "tools/packtool/WriteBehind.h"

namespace {

using Marrowstone::Base::File::CFile;
using Marrowstone::Base::File::CReplacingWriter;
using PackTool::BlobPacker;
using PackTool::InOrderPool;
using PackTool::WriteBehind;
using TestSupport::TempDir;

long RunTool(const std::vector<std::string>& args) {
  return TestSupport::RunProgram(TestSupport::BuiltToolPath("packtool"), args, 120000);
}

std::string Contents(const std::string& path) {
  std::string bytes;
  return TestSupport::ReadFileBytes(path, bytes) ? bytes : "<missing>";
}

using FileTest::Load;

std::vector<std::string> Names(const std::string& folder) { return TestSupport::FolderEntries(folder); }

// Bytes that do not compress (a fixed linear congruential sequence).
std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (auto& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<char>(seed >> 24);
  }
  return bytes;
}

std::string Text(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += "voice " + std::to_string(i * 7919 % 4099) + " \x89\xb9\x90\xba\r\n";
  text.resize(size);
  return text;
}

struct Sample {
  std::string name;
  std::string data;
};

// Empty files, members of exactly one block and of one byte more, a member of several blocks
// that mixes text and noise (so that blocks repeat what came before them), a member big enough
// to be written behind when unpacked, and many small ones.
std::vector<Sample> MixedTree() {
  const uint32_t block = BlobPacker::kBlock;
  std::string big = Text(block / 2) + Noise(block, 7) + Text(block) + Noise(block / 3, 9);
  big += big.substr(0, block / 2);  // a repeat that reaches back into the previous block
  std::vector<Sample> samples = {{"a-empty", ""},
                                 {"big\\mixed.bin", big},
                                 {"big\\noise.bin", Noise(size_t{block} * 9 / 2, 11)},  // written behind
                                 {"block\\exact", Text(block)},
                                 {"block\\exact+1", Text(block + 1)},
                                 {"block\\noise+1", Noise(block + 1, 3)},
                                 {"z-empty", ""}};
  for (int i = 0; i < 40; ++i) {
    samples.push_back({"small\\\x89\xb9\x90\xba" + std::to_string(i) + ".txt", Text(static_cast<size_t>(i) * 97)});
  }
  return samples;
}

void WriteTree(const std::string& root, const std::vector<Sample>& samples) {
  ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
  for (const char* folder : {"big", "block", "small"}) {
    ASSERT_TRUE(CreateDirectoryA((root + "\\" + folder).c_str(), nullptr));
  }
  for (const auto& sample : samples) ASSERT_TRUE(TestSupport::WriteFileBytes(root + "\\" + sample.name, sample.data));
}

TEST(ParallelPack, ArchiveIsTheSameOnAnyNumberOfThreads) {
  TempDir dir;
  const auto samples = MixedTree();
  WriteTree(dir / "data", samples);
  for (const char* level : {"0", "1", "6", "9"}) {
    ASSERT_EQ(0, RunTool({"create", dir / "data", "-o", dir / "one.pak", "-l", level, "-j", "1", "-q", "-f"}));
    const std::string one = Contents(dir / "one.pak");
    for (const char* jobs : {"2", "5"}) {
      ASSERT_EQ(0, RunTool({"create", dir / "data", "-o", dir / "many.pak", "-l", level, "-j", jobs, "-q", "-f"}));
      EXPECT_TRUE(one == Contents(dir / "many.pak")) << "level " << level << ", " << jobs << " threads";
    }
    // The framework reads every member back, the members of several blocks too.
    for (const auto& sample : samples) {
      EXPECT_TRUE(sample.data == Load(dir / "one\\" + sample.name)) << sample.name << " level " << level;
    }
  }
  for (const char* jobs : {"1", "3"}) {
    const std::string out = dir / (std::string("out") + jobs);
    ASSERT_EQ(0, RunTool({"extract", dir / "one.pak", "-o", out, "-j", jobs, "-q"})) << jobs;
    for (const auto& sample : samples) {
      EXPECT_TRUE(sample.data == Contents(out + "\\" + sample.name)) << sample.name << ", " << jobs << " threads";
    }
  }
  EXPECT_EQ(0, RunTool({"verify", dir / "one.pak", "-q"}));
  for (const char* bad : {"0", "33", "x", "2x"}) EXPECT_EQ(2, RunTool({"create", dir / "data", "-j", bad})) << bad;
  EXPECT_EQ(2, RunTool({"create", dir / "data", "-j"}));
}

// A member that cannot be read, among members still being compressed on other threads: the run
// fails naming that member, and neither the archive nor its temporary file is left.
TEST(ParallelPack, UnreadableMemberFailsTheRunAndLeavesNothing) {
  TempDir dir;
  const auto samples = MixedTree();
  WriteTree(dir / "data", samples);
  std::vector<std::string> paths;
  for (const auto& sample : samples) paths.push_back(dir / "data\\" + sample.name);
  std::sort(paths.begin(), paths.end());
  const size_t locked = paths.size() / 2;
  HANDLE holder = CreateFileA(paths[locked].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);

  for (unsigned workers : {1u, 4u}) {
    {
      CReplacingWriter writer;
      ASSERT_TRUE(writer.Begin(dir / "engine.pak"));
      ASSERT_TRUE(writer.SeekTo(100));
      uint64_t offset = 100;
      std::vector<uint32_t> sizes;
      BlobPacker::Failure failure;
      size_t lastDone = 0;
      EXPECT_FALSE(BlobPacker(6, workers).Pack(paths, writer, offset, sizes, failure,
                                               [&](uint64_t, size_t done) { lastDone = done; }));
      EXPECT_EQ(locked, failure.member) << workers << " threads";
      EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), failure.error) << workers << " threads";
      EXPECT_EQ(locked, lastDone) << "every member before it was written";
    }
    EXPECT_EQ(1, RunTool({"create", dir / "data", "-o", dir / "tool.pak", "-j", std::to_string(workers), "-q"}))
        << workers << " threads";
    EXPECT_EQ((std::vector<std::string>{"data"}), Names(dir.Path())) << "nothing left behind, " << workers << " threads";
  }
  CloseHandle(holder);
}

// Members whose files or folders meet end as they would one after the other, on many threads:
// the later of two same names (in any letter case) wins with --force and is refused without it,
// and a file in the way of a later member's folder stays a file.
TEST(ParallelPack, ClashingMembersEndAsInOrder) {
  const std::string filler(300000, 'f');  // members in between, so that the clashing ones overlap
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> members;
    bool force;
    long code;
    const char* path;
    const char* expected;
  } cases[] = {
      {"same name, forced", {{"dup.txt", "first"}, {"f1", filler}, {"DUP.TXT", "second"}}, true, 0, "dup.txt", "second"},
      {"same name", {{"dup.txt", "first"}, {"f1", filler}, {"dup.txt", "second"}}, false, 1, "dup.txt", "first"},
      {"file, then folder", {{"a", "file"}, {"f1", filler}, {"a\\b", "x"}}, true, 1, "a", "file"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string archive;
    ASSERT_TRUE(Marrowstone::Base::File::CPakWriter::BuildArchive(c.members, 6, archive)) << c.what;
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "clash.pak", archive));
    std::vector<std::string> args = {"extract", dir / "clash.pak", "-o", dir / "out", "-j", "4", "-q"};
    if (c.force) args.push_back("-f");
    EXPECT_EQ(c.code, RunTool(args)) << c.what;
    EXPECT_EQ(c.expected, Contents(dir / "out\\" + c.path)) << c.what;
  }
}

// Results come back in order however the work is spread, and no more pieces are held than the
// window allows.
TEST(ParallelPack, PoolFinishesInOrderWithinItsWindow) {
  for (unsigned workers : {1u, 2u, 4u}) {
    const size_t window = 3;
    std::atomic<int> held{0};
    std::atomic<int> mostHeld{0};
    std::vector<int> finished;
    {
      InOrderPool<int> pool(workers, window);
      for (int i = 0; i < 300; ++i) {
        pool.Submit(
            [&, i](unsigned worker) {
              EXPECT_LT(worker, 4u);
              const int seen = ++held;
              int most = mostHeld.load();
              while (seen > most && !mostHeld.compare_exchange_weak(most, seen)) {
              }
              // Uneven work, so that later pieces often end before earlier ones.
              volatile uint32_t spin = 0;
              for (int k = 0; k < (i % 7) * 20000; ++k) spin = spin + k;
              return i;
            },
            [&](int& result) {
              finished.push_back(result);
              --held;
            });
      }
      pool.Drain();
    }
    ASSERT_EQ(300u, finished.size()) << workers;
    for (int i = 0; i < 300; ++i) ASSERT_EQ(i, finished[static_cast<size_t>(i)]) << workers << " workers";
    EXPECT_LE(mostHeld.load(), static_cast<int>(window)) << workers << " workers";
  }
}

// Pieces written behind arrive whole and in order, however many wait.
TEST(ParallelPack, WriteBehindKeepsTheOrder) {
  TempDir dir;
  const std::string data = Noise(3 * 1000 * 1000, 5);
  CReplacingWriter writer;
  ASSERT_TRUE(writer.Begin(dir / "out.bin"));
  {
    WriteBehind behind(writer);
    for (size_t at = 0, size = 1; at < data.size(); at += size, size = size * 3 % 700001 + 1) {
      size = std::min(size, data.size() - at);
      ASSERT_TRUE(behind.Write(reinterpret_cast<const unsigned char*>(data.data()) + at, static_cast<uint32_t>(size)));
    }
    ASSERT_TRUE(behind.Finish());
  }
  ASSERT_TRUE(writer.Commit());
  EXPECT_TRUE(data == Contents(dir / "out.bin"));
}

#ifndef _WIN32
// A write that fails behind (here the file-size limit, with its signal ignored, so the write
// itself fails) is reported to the writer of the pieces, and the file is not left behind.
TEST(ParallelPack, WriteBehindReportsAFailedWrite) {
  TempDir dir;
  const std::string piece(256 * 1024, 'p');
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
  rlimit limited = before;
  limited.rlim_cur = 1 << 20;
  bool accepted = true, finished = true;
  {
    CReplacingWriter writer;
    ASSERT_TRUE(writer.Begin(dir / "out.bin"));
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    {
      WriteBehind behind(writer);
      for (int i = 0; i < 64 && accepted; ++i) {
        accepted = behind.Write(reinterpret_cast<const unsigned char*>(piece.data()), static_cast<uint32_t>(piece.size()));
      }
      finished = behind.Finish();
    }
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &before));
  }
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(accepted) << "later pieces are refused once a write failed";
  EXPECT_FALSE(finished);
  EXPECT_EQ(std::vector<std::string>{}, Names(dir.Path())) << "nothing left behind";
}
#endif

}  // namespace
