// The tools' texts on a POSIX system: arguments in the locale's encoding, output in the
// terminal's encoding or in code page 932 / UTF-8 to a pipe, and a full disk (the file-size limit).
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Posix/PathMap.h"
#include "common/PosixPath.h"
#include "common/TestSupport.h"

// The environment this process was started with; RunTool copies it into the child's environment
// but drops the locale variables.
extern char** environ;

namespace {

using TestSupport::TempDir;

std::string Posix(const std::string& windows) { return TestSupport::PosixPath(windows); }

// Reads the file in 4096-byte chunks. A file that cannot be opened gives an empty string, so an
// output that was never created reads as empty.
std::string ReadAll(const std::string& posix) {
  std::string bytes;
  if (FILE* file = std::fopen(posix.c_str(), "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
  }
  return bytes;
}

// Gives true only when every byte was written and fclose succeeded. fclose is checked because
// buffered bytes may only be written when the file is closed.
bool WriteAll(const std::string& posix, const std::string& bytes) {
  FILE* file = std::fopen(posix.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// Leaves out "." and "..", then sorts, so a comparison with an expected list does not depend on
// readdir's order.
std::vector<std::string> Names(const std::string& posixFolder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(posixFolder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// code stays -1 when the spawn fails, openpty fails, waitpid fails or the child ends by a signal.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs a tool with `args` under the locale `lang` (LC_ALL and LC_CTYPE cleared), its standard
// output and error to files, or its standard error to a terminal when `terminal` is set.
Outcome RunTool(const char* tool, const std::vector<std::string>& args, const std::string& lang, const TempDir& dir,
            bool terminal = false) {
  // argv[0] is a full path because posix_spawn does no PATH search.
  std::vector<std::string> all = {Posix(TestSupport::BuiltToolPath(tool))};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers point into the strings held by `all`, which is not resized after this point, so
  // they stay valid until the spawn.
  for (auto& arg : all) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    // LC_ALL and LC_CTYPE would override LANG, so all three are removed and only the appended LANG
    // decides the child's character encoding.
    if (text.rfind("LANG=", 0) == 0 || text.rfind("LC_ALL=", 0) == 0 || text.rfind("LC_CTYPE=", 0) == 0) continue;
    environment.push_back(text);
  }
  environment.push_back("LANG=" + lang);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  const std::string out = Posix(dir / "run.out"), err = Posix(dir / "run.err");
  int master = -1, slave = -1;
  // If no terminal can be opened, the default Outcome (code -1) comes back without running
  // anything.
  if (terminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (terminal) {
    // With `terminal` set, the child's standard error is the pty slave, so the tool sees a
    // terminal there; standard output still goes to a file.
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  pid_t pid = -1;
  Outcome run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadAll(out);
  // The parent's copy of the slave is closed before reading the master. Otherwise a read would
  // wait for more output once the buffered text ran out, instead of ending.
  if (terminal) {
    close(slave);
    char buffer[4096];
    ssize_t got;
    while ((got = read(master, buffer, sizeof buffer)) > 0) run.err.append(buffer, static_cast<size_t>(got));
    close(master);
  } else {
    run.err = ReadAll(err);
  }
  // Both files live in m_Root, so removing them keeps them out of Names(m_Root) in the full-disk
  // test.
  unlink(out.c_str());
  unlink(err.c_str());
  return run;
}

// 画像 and サブ\乱数.bin, in UTF-8 (as on disk and in a UTF-8 terminal) and code page 932.
const std::string kPicturesUtf8 = "\xE7\x94\xBB\xE5\x83\x8F";
// Both constants name the same archive member. Inside the archive the folder separator is a
// backslash, while the fixture uses "/" on disk.
const std::string kMemberUtf8 = "\xE3\x82\xB5\xE3\x83\x96\\\xE4\xB9\xB1\xE6\x95\xB0.bin";
const std::string kMemberCp932 = "\x83\x54\x83\x75\\\x97\x90\x90\x94.bin";

class ToolText : public ::testing::Test {
 protected:
  // m_Dir is declared before m_Root, so it is built first and its Path() is ready here. The file
  // of 3000 bytes is what the terminal test reports as 2.9 KB (3000 / 1024 ≈ 2.93).
  ToolText() : m_Root(Posix(m_Dir.Path())) {
    EXPECT_EQ(0, mkdir((m_Root + "/" + kPicturesUtf8).c_str(), 0700));
    EXPECT_EQ(0, mkdir((m_Root + "/" + kPicturesUtf8 + "/\xE3\x82\xB5\xE3\x83\x96").c_str(), 0700));
    EXPECT_TRUE(WriteAll(m_Root + "/" + kPicturesUtf8 + "/\xE3\x82\xB5\xE3\x83\x96/\xE4\xB9\xB1\xE6\x95\xB0.bin",
                         std::string(3000, 'r')));
  }
  TempDir m_Dir;
  std::string m_Root;
};

TEST_F(ToolText, ArgumentsArriveInTheLocalesEncoding) {
  const std::string folder = m_Root + "/" + kPicturesUtf8;
  // With -q a successful create writes nothing to standard error. With no -o, the archive is named
  // after the folder plus ".pak".
  const Outcome created = RunTool("packtool", {"create", folder, "-q"}, "C.UTF-8", m_Dir);
  EXPECT_EQ(0, created.code) << created.err;
  EXPECT_EQ("", created.err);
  struct stat st;
  EXPECT_EQ(0, stat((folder + ".pak").c_str(), &st)) << "the archive is named as the folder";

  // A pipe gets code page 932, or UTF-8 when asked.
  const Outcome listed = RunTool("packtool", {"list", folder + ".pak"}, "C.UTF-8", m_Dir);
  EXPECT_EQ(0, listed.code);
  // Standard output is a file here, not a terminal. Each member is listed on its own line,
  // indented by two spaces.
  EXPECT_NE(std::string::npos, listed.out.find("  " + kMemberCp932 + "\n")) << listed.out;
  const Outcome utf8 = RunTool("packtool", {"list", "--utf8", folder + ".pak", kMemberUtf8}, "C.UTF-8", m_Dir);
  EXPECT_EQ(0, utf8.code) << utf8.err;
  EXPECT_NE(std::string::npos, utf8.out.find("  " + kMemberUtf8 + "\n")) << utf8.out;

  // A text that code page 932 cannot hold (U+1F600) is refused before the tool runs.
  const Outcome refused = RunTool("packtool", {"list", m_Root + "/\xF0\x9F\x98\x80.pak"}, "C.UTF-8", m_Dir);
  EXPECT_EQ(2, refused.code);
  EXPECT_NE(std::string::npos, refused.err.find("argument 2 \"" + m_Root + "/\xF0\x9F\x98\x80.pak\" cannot be passed on"))
      << refused.err;
  // Exactly one newline means the refusal is a single line.
  EXPECT_EQ(1, std::count(refused.err.begin(), refused.err.end(), '\n')) << refused.err;
}

TEST_F(ToolText, TheTerminalGetsItsOwnEncoding) {
  const std::string folder = m_Root + "/" + kPicturesUtf8;
  const Outcome utf8 = RunTool("packtool", {"create", folder, "-o", m_Root + "/a.pak"}, "C.UTF-8", m_Dir, true);
  EXPECT_EQ(0, utf8.code) << utf8.err;
  // The UTF-8 locale gets a non-ASCII separator in the summary, while the "C" locale below gets
  // the ASCII " -> ".
  EXPECT_NE(std::string::npos, utf8.err.find("1 file, 2.9 KB \xE2\x86\x92 ")) << utf8.err;
  const Outcome ascii = RunTool("packtool", {"verify", m_Root + "/a.pak"}, "C", m_Dir, true);
  EXPECT_EQ(0, ascii.code) << ascii.err;
  EXPECT_NE(std::string::npos, ascii.err.find(" -> 2.9 KB, all sound")) << ascii.err;
  const Outcome missing = RunTool("packtool", {"list", folder + "/x.pak"}, "C.UTF-8", m_Dir, true);
  EXPECT_EQ(1, missing.code);
  EXPECT_NE(std::string::npos, missing.err.find("packtool: " + folder + "/x.pak: cannot open (no such file)"))
      << missing.err;
}

// A write past the file-size limit fails as a full disk does: one line, exit code 1, and neither
// the archive nor its temporary file is left.
TEST_F(ToolText, AFullDiskIsOneLineAndLeavesNothing) {
  // The fixed seed gives the same 1 MiB (1,048,576 bytes) every run. That is four times the 256
  // KiB limit set below.
  std::mt19937 random(3);
  std::string noise(1u << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  ASSERT_EQ(0, mkdir((m_Root + "/big").c_str(), 0700));
  ASSERT_TRUE(WriteAll(m_Root + "/big/noise.bin", noise));
  rlimit before{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
  rlimit limited = before;
  // 256 << 10 = 262,144 bytes. The spawned tools inherit this limit from the test process. The
  // noise file was already written before the limit is lowered.
  limited.rlim_cur = 256 << 10;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
  const Outcome created = RunTool("packtool", {"create", m_Root + "/big", "-o", m_Root + "/out/big.pak"}, "C.UTF-8", m_Dir);
  const Outcome single = RunTool("packtool", {"single", m_Root + "/big/noise.bin", "-o", m_Root + "/single"}, "C.UTF-8",
                             m_Dir);
  // The limit is put back right after the two runs, before any check that could end the test.
  // Later tests and TempDir's cleanup then run without it.
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &before));
  EXPECT_EQ(1, created.code);
  EXPECT_EQ("packtool: " + m_Root + "/out/big.pak: cannot be written (the disk is full, or the file-size limit is "
            "reached)\n",
            created.err);
  EXPECT_EQ(1, single.code);
  EXPECT_EQ(1, std::count(single.err.begin(), single.err.end(), '\n')) << single.err;
  // std::string compares bytes as unsigned char, so "big" sorts before the name that starts with a
  // byte above 0x7F. The absent "out" folder and "single" file show that nothing was left behind.
  EXPECT_EQ((std::vector<std::string>{"big", kPicturesUtf8}), Names(m_Root)) << "no output folder, file or temporary";
}

}  // namespace
