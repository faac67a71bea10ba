// The tools against what only a POSIX system can put in their way: device nodes, FIFOs, links in
// the target, signals, and the memory they take for large members.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "setup/Records/CSetupRecordFile.h"
#include "Base/File/CPakWriter.h"
#include "Platform/Posix/PathMap.h"
#include "common/PrivateDevices.h"
#include "common/PosixPath.h"
#include "common/TestSupport.h"

extern char** environ;

namespace {

using TestSupport::TempDir;

std::string Posix(const std::string& windows) { return TestSupport::PosixPath(windows); }

std::string Tool(const char* name) { return TestSupport::BuiltToolPath(name); }

long RunTool(const char* tool, const std::vector<std::string>& args, DWORD milliseconds = 60000) {
  return TestSupport::RunProgram(Tool(tool), args, milliseconds);
}

// A tool started directly, for signals and its resource use.
struct Started {
  pid_t pid = -1;
};

Started Start(const char* tool, const std::vector<std::string>& args) {
  std::vector<std::string> all = {Posix(Tool(tool))};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  Started started;
  if (posix_spawn(&started.pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) started.pid = -1;
  return started;
}

// Waits for the tool; its wait status, with its peak resident size in KiB.
int Finish(const Started& started, long& peakKib) {
  int status = 0;
  rusage usage = {};
  if (wait4(started.pid, &status, 0, &usage) != started.pid) return -1;
  peakKib = usage.ru_maxrss;
  return status;
}

bool Exists(const std::string& posix) {
  struct stat st;
  return lstat(posix.c_str(), &st) == 0;
}

bool WriteBytes(const std::string& posix, const std::string& bytes) {
  FILE* file = std::fopen(posix.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

std::string ReadBytes(const std::string& posix) {
  std::string bytes;
  FILE* file = std::fopen(posix.c_str(), "rb");
  if (!file) return "<missing>";
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

// The device node itself as output or record file, in a private /dev.
TEST(ToolSafety, DeviceNodesAreNeverReplaced) {
  if (!PrivateDevices::Available()) GTEST_SKIP() << "no private /dev here (needs a mount namespace)";
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "data").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "data\\a.txt", "data"));
  EXPECT_EQ(1, PrivateDevices::RunProgram(Tool("packtool"), {"create", dir / "data", "-o", "Z:\\dev\\null", "-q"}));
  EXPECT_EQ(1, PrivateDevices::RunProgram(Tool("recordtool"),
                                          {"--file", "Z:\\dev\\null", "add", "Game", "C:\\Game", "C:\\Game\\g.exe"}));
  EXPECT_EQ(1, PrivateDevices::RunProgram(Tool("packtool"), {"list", "Z:\\dev\\null"}));
}

// A file on disk whose name Windows takes for a device cannot be read as that file: packing
// its folder fails and names it.
TEST(ToolSafety, PackingAFileNamedLikeADeviceFails) {
  if (!PrivateDevices::Available()) GTEST_SKIP() << "no private /dev here (needs a mount namespace)";
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "data").c_str(), nullptr));
  ASSERT_TRUE(WriteBytes(Posix(dir / "data") + "/nul.txt", "not the device"));
  EXPECT_EQ(1, PrivateDevices::RunProgram(Tool("packtool"), {"create", dir / "data", "-q"}));
  EXPECT_FALSE(Exists(Posix(dir / "data.pak")));
}

// FIFOs in every position: nothing blocks, nothing is replaced.
TEST(ToolSafety, FifosNeitherHangNorGetReplaced) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(0, mkfifo(Posix(fifo).c_str(), 0600));
  ASSERT_TRUE(CreateDirectoryA((dir / "data").c_str(), nullptr));
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "data\\a.txt", "data"));
  const std::vector<std::pair<const char*, std::vector<std::string>>> runs = {
      {"packtool", {"list", fifo}},
      {"packtool", {"verify", fifo, "-q"}},
      {"packtool", {"extract", fifo, "-o", dir / "out", "-q"}},
      {"packtool", {"create", dir / "data", "-o", fifo, "-q"}},
      {"packtool", {"single", fifo, "-q"}},
      {"recordtool", {"--file", fifo, "list"}},
      {"recordtool", {"--file", fifo, "add", "Game", "C:\\Game", "C:\\Game\\g.exe"}},
  };
  for (const auto& run : runs) {
    EXPECT_EQ(1, RunTool(run.first, run.second, 30000)) << run.first << " " << run.second[0] << " (-1: hung)";
    // A run that hung is let go: a writer ends its wait.
    const int writer = open(Posix(fifo).c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  struct stat st;
  ASSERT_EQ(0, lstat(Posix(fifo).c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  unlink(Posix(fifo).c_str());  // the tools delete no FIFO, nor does the folder's removal
}

// Links already in the target folder are never written through: a member below a linked folder
// is refused, a member in place of a linked file replaces the link.
TEST(ToolSafety, ExtractNeverWritesThroughALinkInTheTarget) {
  TempDir dir;
  const std::string outside = Posix(dir / "outside");
  ASSERT_EQ(0, mkdir(outside.c_str(), 0700));
  ASSERT_TRUE(WriteBytes(outside + "/victim.txt", "victim"));
  ASSERT_EQ(0, mkdir(Posix(dir / "out").c_str(), 0700));
  ASSERT_EQ(0, symlink(outside.c_str(), (Posix(dir / "out") + "/sub").c_str()));
  ASSERT_EQ(0, symlink((outside + "/victim.txt").c_str(), (Posix(dir / "out") + "/a.txt").c_str()));
  std::string archive;
  ASSERT_TRUE(Marrowstone::Base::File::CPakWriter::BuildArchive(
      {{"sub\\x.txt", "through the folder link"}, {"a.txt", "through the file link"}}, 9, archive));
  ASSERT_TRUE(WriteBytes(Posix(dir / "links.pak"), archive));
  EXPECT_EQ(1, RunTool("packtool", {"extract", dir / "links.pak", "-o", dir / "out", "-f", "-q"}));
  EXPECT_FALSE(Exists(outside + "/x.txt")) << "written through the linked folder";
  EXPECT_EQ("victim", ReadBytes(outside + "/victim.txt")) << "written through the linked file";
  struct stat st;
  ASSERT_EQ(0, lstat((Posix(dir / "out") + "/a.txt").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced by the member";
  EXPECT_EQ("through the file link", ReadBytes(Posix(dir / "out") + "/a.txt"));
}

// SIGINT, SIGTERM and SIGHUP in the middle of a create end the tool as the signal does, and
// remove the file it was writing; the earlier archive stays.
TEST(ToolSafety, SignalsLeaveNoTemporaryFile) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "data").c_str(), nullptr));
  std::mt19937 random(7);
  std::string noise(32u << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  ASSERT_TRUE(WriteBytes(Posix(dir / "data") + "/noise.bin", noise));
  ASSERT_TRUE(WriteBytes(Posix(dir / "data.pak"), "earlier archive"));
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const Started tool = Start("packtool", {"create", dir / "data", "-l", "9", "-q", "-f"});
    ASSERT_GT(tool.pid, 0);
    const std::string temporary = dir / ("data.pak." + std::to_string(tool.pid) + ".new");
    const bool started = TestSupport::WaitForFile(temporary, 30000);
    kill(tool.pid, signal);
    long peak = 0;
    const int status = Finish(tool, peak);
    ASSERT_TRUE(started) << "the tool never began writing";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << " status " << status;
    EXPECT_FALSE(Exists(Posix(temporary))) << "left behind after signal " << signal;
    EXPECT_EQ("earlier archive", ReadBytes(Posix(dir / "data.pak")));
  }
}

// Peak resident size (KiB) of a tool's run, measured by time(1): a child's own figure from
// wait4 would start from this (larger) test process's, which the spawn hands down.
long PeakOf(const std::vector<std::string>& args, const std::string& report) {
  std::vector<std::string> all = {"-f", "%x %M", "-o", report, Posix(Tool("packtool"))};
  all.insert(all.end(), args.begin(), args.end());
  if (TestSupport::RunProgram("Z:\\usr\\bin\\time", all, 300000) != 0) return -1;
  long status = -1, peak = -1;
  if (std::sscanf(ReadBytes(report).c_str(), "%ld %ld", &status, &peak) != 2 || status != 0) return -1;
  return peak;
}

// Two members of 128 MiB of zeros: creating, verifying and extracting take the same memory as
// for two of 16 MiB (compared with each command's own run on those, so that what the sanitizers
// add to every run does not count, nor the blocks that the parallel packer holds in flight,
// which members of 16 MiB already fill), and under 16 MiB more (48 under the thread sanitizer).
TEST(ToolSafety, LargeMembersTakeConstantMemory) {
  if (!Exists("/usr/bin/time")) GTEST_SKIP() << "no /usr/bin/time";
  TempDir dir;
  for (const char* folder : {"small", "large"}) {
    ASSERT_TRUE(CreateDirectoryA((dir / folder).c_str(), nullptr));
    for (const char* name : {"/zeros1.bin", "/zeros2.bin"}) {
      const int fd = open((Posix(dir / folder) + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(0, ftruncate(fd, std::string(folder) == "large" ? 128 << 20 : 16 << 20));
      close(fd);
    }
  }
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer's shadow of the blocks in flight varies with the threads' timing (up to
  // 12 MiB between runs of the same command was seen); a member held whole would still add 256.
  const long growthLimitKib = 48 * 1024;
#else
  const long growthLimitKib = 16 * 1024;
#endif
  const std::string report = Posix(dir / "time.txt");
  long peaks[2][3] = {};
  for (int large = 0; large < 2; ++large) {
    const std::string folder = dir / (large ? "large" : "small");
    const std::vector<std::vector<std::string>> runs = {
        {"create", folder, "-l", "1", "-q"},
        {"verify", folder + ".pak", "-q"},
        {"extract", folder + ".pak", "-o", folder + ".out", "-q"},
    };
    for (size_t i = 0; i < runs.size(); ++i) {
      peaks[large][i] = PeakOf(runs[i], report);
      EXPECT_GT(peaks[large][i], 0) << runs[i][0] << " failed";
    }
  }
  const char* const names[] = {"create", "verify", "extract"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(peaks[1][i] - peaks[0][i], growthLimitKib)
        << names[i] << " peaked at " << peaks[1][i] << " KiB for 2 x 128 MiB, " << peaks[0][i] << " KiB for 2 x 16 MiB";
  }
  struct stat st;
  ASSERT_EQ(0, stat((Posix(dir / "large.out") + "/zeros2.bin").c_str(), &st));
  EXPECT_EQ(128 << 20, st.st_size);
}

// Names and errors on the terminal: control bytes escaped.
TEST(ToolSafety, ListEscapesControlBytes) {
  TempDir dir;
  std::string archive;
  ASSERT_TRUE(Marrowstone::Base::File::CPakWriter::BuildArchive({{"evil\x1b]0;owned\x07\n.txt", "x"}}, 9, archive));
  ASSERT_TRUE(WriteBytes(Posix(dir / "evil.pak"), archive));
  const std::string command = Posix(Tool("packtool")) + " list '" + Posix(dir / "evil.pak") + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::string output;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  EXPECT_EQ(0, pclose(pipe));
  EXPECT_EQ(std::string::npos, output.find('\x1b')) << output;
  EXPECT_EQ(std::string::npos, output.find('\x07')) << output;
  EXPECT_NE(std::string::npos, output.find("evil\\x1B]0;owned\\x07\\x0A.txt")) << output;
}

// The record file reached through a linked folder takes the same lock as through its own path.
TEST(ToolSafety, RecordLockFollowsTheFolderNotThePathText) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "real").c_str(), nullptr));
  ASSERT_EQ(0, symlink(Posix(dir / "real").c_str(), Posix(dir / "linked").c_str()));
  using Marrowstone::Base::Auxiliary::CSetupRecordFile;
  EXPECT_EQ(CSetupRecordFile::LockName(dir / "real\\records.reg"), CSetupRecordFile::LockName(dir / "linked\\RECORDS.reg"));
  EXPECT_NE(CSetupRecordFile::LockName(dir / "real\\records.reg"), CSetupRecordFile::LockName(dir / "real\\other.reg"));
  const int rounds = 15;
  const std::string game = dir / "real";
  ASSERT_NO_FATAL_FAILURE(TestSupport::RunPairsAtOnce(Tool("recordtool"), rounds, [&](const std::string& n) {
    return std::make_pair(
        std::vector<std::string>{"--file", dir / "real\\records.reg", "add", "R" + n, "C:\\R", game},
        std::vector<std::string>{"--file", dir / "linked\\records.reg", "add", "L" + n, "C:\\L", game});
  }));
  Marrowstone::Base::Auxiliary::RecordLayout::ParsedFile parsed;
  std::string problem;
  ASSERT_EQ(CSetupRecordFile::LoadResult::Loaded, CSetupRecordFile::Load(dir / "real\\records.reg", parsed, problem));
  EXPECT_EQ(static_cast<size_t>(2 * rounds), parsed.m_Records.size()) << "records were lost";
}

// A file whose name on disk is not UTF-8 is packed under its name, not left out.
TEST(ToolSafety, NamesThatAreNotUtf8ArePacked) {
  TempDir dir;
  ASSERT_TRUE(CreateDirectoryA((dir / "data").c_str(), nullptr));
  const std::string raw = "\x83\x65\x83\x58\x83\x67.txt";  // Shift-JIS bytes on disk
  ASSERT_TRUE(WriteBytes(Posix(dir / "data") + "/" + raw, "raw name"));
  ASSERT_TRUE(WriteBytes(Posix(dir / "data") + "/plain.txt", "plain"));
  ASSERT_EQ(0, RunTool("packtool", {"create", dir / "data", "-q"}));
  ASSERT_EQ(0, RunTool("packtool", {"extract", dir / "data.pak", "-o", dir / "out", "-q"}));
  // Unpacked under the name's proper (UTF-8) spelling.
  EXPECT_EQ("raw name", ReadBytes(Posix(dir / "out") + "/\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.txt"));
  EXPECT_EQ("plain", ReadBytes(Posix(dir / "out") + "/plain.txt"));
}

}  // namespace
