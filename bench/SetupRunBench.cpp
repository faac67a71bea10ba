// The whole setup program, run as a process on a scratch example installation with the scripted
// front end: the time from its start to its question box on the screen (the front end writes the
// box to standard error as it shows it) against a trivial program that shows the same box through
// the same front end. The peak resident set of a whole run is reported too (kB), measured through
// /usr/bin/time: a child's own maximum would count the bench's pages, which the child shares until
// it has started the program.
//
// The benchmarks run each program back to back. That favours the trivial program: the setup's
// run ends by stopping the framework's interval-timer thread, which notices the request at its
// next idle wake-up (up to 50 ms), so each setup starts on a processor that has been idle that
// long, while each trivial run follows a busy one. After the benchmarks, rounds that start the
// two programs in turn, each after the same pause (longer than that tail), give the comparison
// under equal conditions, as a user starts a program on an idle machine; its medians and ratio
// are printed (goal: setup <= 1.5 x trivial).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kBuild = MS_BENCH_BUILD_DIR;
const std::string kSource = MS_BENCH_SOURCE_DIR;

struct Example {
  std::string root;
  std::vector<std::string> environment;
};

// A scratch example installation, made once.
const Example& TheExample() {
  static const Example example = [] {
    Example made;
    char pattern[] = "/tmp/ms-setup-bench-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder) std::abort();
    made.root = std::string(folder) + "/example";
    const std::string command = "'" + kSource + "/scripts/make-example' '" + made.root + "' '" +
                                kBuild + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::abort();
    std::ofstream(made.root + "/setup.script") << "box answer no\nbox answer ok\n";
    std::ofstream(made.root + "/box.script") << "box answer no\n";
    for (char** entry = environ; *entry; ++entry) made.environment.push_back(*entry);
    made.environment.push_back("MS_WIN32_DRIVES=" + made.root + "/drives");
    made.environment.push_back("XDG_DATA_HOME=" + made.root + "/appdata");
    return made;
  }();
  return example;
}

// Starts a program in the setup's folder with the script, its standard error on `errorFd`.
pid_t StartProgram(std::vector<std::string> command, const std::string& script, int errorFd) {
  const Example& example = TheExample();
  std::vector<std::string> environment = example.environment;
  environment.push_back("MS_WIN32_UI=script:" + example.root + "/" + script);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string folder = example.root + "/C/Setup";
  if (chdir(folder.c_str()) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    std::abort();
  }
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

void WaitWell(pid_t child, const std::string& program) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s did not end well (status %d)\n", program.c_str(), status);
    std::abort();
  }
}

// Seconds from the start of the program to the first window it shows.
double TimeToFirstWindow(const std::string& program, const std::string& script) {
  int shown[2];
  if (pipe(shown) != 0) std::abort();
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = StartProgram({program}, script, shown[1]);
  close(shown[1]);
  char buffer[4096];
  double seconds = -1;
  for (ssize_t n; (n = read(shown[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) std::abort();
    if (seconds < 0) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  close(shown[0]);
  WaitWell(child, program);
  if (seconds < 0) std::abort();
  return seconds;
}

// The peak resident set of one whole run, in kB (0 when /usr/bin/time is missing).
long PeakKilobytes(const std::string& program, const std::string& script) {
  if (access("/usr/bin/time", X_OK) != 0) return 0;
  const std::string report = TheExample().root + "/peak.txt";
  const int null = open("/dev/null", O_WRONLY);
  const pid_t child =
      StartProgram({"/usr/bin/time", "-f", "%M", "-o", report, program}, script, null);
  close(null);
  WaitWell(child, program);
  long peak = 0;
  std::ifstream(report) >> peak;
  return peak;
}

void Measure(benchmark::State& state, const std::string& program, const std::string& script) {
  for (auto _ : state) state.SetIterationTime(TimeToFirstWindow(program, script));
  state.counters["peak_kB"] = static_cast<double>(PeakKilobytes(program, script));
}

void BM_SetupToQuestion(benchmark::State& state) {
  Measure(state, TheExample().root + "/C/Setup/setup", "setup.script");
}
void BM_TrivialQuestionBox(benchmark::State& state) {
  Measure(state, kBuild + "/bench/questionbox", "box.script");
}
BENCHMARK(BM_SetupToQuestion)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_TrivialQuestionBox)->Unit(benchmark::kMillisecond)->UseManualTime();

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const std::string setup = TheExample().root + "/C/Setup/setup";
  const std::string trivial = kBuild + "/bench/questionbox";
  constexpr int kRounds = 41;
  constexpr auto kPause = std::chrono::milliseconds(100);
  std::vector<double> setupTimes, trivialTimes;
  for (int i = 0; i < kRounds; ++i) {
    std::this_thread::sleep_for(kPause);
    setupTimes.push_back(TimeToFirstWindow(setup, "setup.script") * 1e3);
    std::this_thread::sleep_for(kPause);
    trivialTimes.push_back(TimeToFirstWindow(trivial, "box.script") * 1e3);
  }
  const double s = Median(setupTimes), t = Median(trivialTimes);
  std::printf("start-up to the question box, %d rounds in turn, each start after %d ms at rest "
              "(medians): setup %.3f ms, trivial %.3f ms: ratio %.2f (goal <= 1.50)\n",
              kRounds, static_cast<int>(kPause.count()), s, t, s / t);
  benchmark::Shutdown();
  return 0;
}
