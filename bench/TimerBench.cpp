// Firing lateness of the interval timer: how late each firing comes against its due time (the
// previous firing plus the interval, or the addition plus the first delay), for 1 ms and 30 ms
// intervals. The reference is a bare 1 ms condition-variable wait measured in the same run.
//   TimerBench [firings]        (default 2000 per case)
// Prints one table row per case: p50, p90, p99 and max lateness in milliseconds.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Template/function_callback_vm0.h"
#include "Base/Timer/CIntervalTimer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Marrowstone::Base::Template::function_callback_vm0;
using Marrowstone::Base::Timer::CIntervalTimer;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Row {
  std::string name;
  std::vector<double> lateness;
};

// One timer's firings, recorded on the timer thread; the main thread waits for the last one.
class Recorder {
 public:
  Recorder(DWORD firstDelay, DWORD interval, int firings)
      : m_FirstDelay(firstDelay), m_Interval(interval), m_Firings(firings) {
    m_Times.reserve(firings);
  }
  void Armed() { m_Added = Clock::now(); }
  void Fire() {
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Times.push_back(now);
    if (static_cast<int>(m_Times.size()) == m_Firings) m_Done.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Done.wait_for(lock, std::chrono::minutes(5),
                           [&] { return static_cast<int>(m_Times.size()) >= m_Firings; });
  }
  void AppendLateness(std::vector<double>& out) const {
    Clock::time_point due = m_Added + std::chrono::milliseconds(m_FirstDelay);
    for (const Clock::time_point& fired : m_Times) {
      out.push_back(Ms(fired - due));
      // The timer counts each interval from the previous firing, not from its due time.
      due = fired + std::chrono::milliseconds(m_Interval);
    }
  }

 private:
  DWORD m_FirstDelay;
  DWORD m_Interval;
  int m_Firings;
  Clock::time_point m_Added;
  std::mutex m_Lock;
  std::condition_variable m_Done;
  std::vector<Clock::time_point> m_Times;
};

// `timers` timers of one interval, their first firings spread evenly over the interval, sharing
// `firings` firings between them.
Row MeasureTimer(const char* name, DWORD interval, int timers, int firings) {
  CIntervalTimer timer;
  std::vector<std::unique_ptr<Recorder>> recorders;
  for (int i = 0; i < timers; ++i) {
    const DWORD firstDelay = 20 + interval * static_cast<DWORD>(i) / static_cast<DWORD>(timers);
    recorders.push_back(std::make_unique<Recorder>(firstDelay, interval, firings / timers));
    Recorder* recorder = recorders.back().get();
    recorder->Armed();
    timer.AddTimer(new function_callback_vm0<Recorder>(recorder, &Recorder::Fire), firstDelay,
                   interval, firings / timers);
  }
  Row row{name, {}};
  for (auto& recorder : recorders) {
    if (!recorder->Wait()) std::fprintf(stderr, "%s: timed out\n", name);
    recorder->AppendLateness(row.lateness);
  }
  return row;
}

// The reference: how late a bare 1 ms wait on a condition variable returns.
Row MeasureConditionWait(int samples) {
  std::mutex lock;
  std::condition_variable never;
  Row row{"condition_variable wait 1 ms", {}};
  std::unique_lock<std::mutex> held(lock);
  for (int i = 0; i < samples; ++i) {
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(1);
    never.wait_until(held, due, [] { return false; });
    row.lateness.push_back(Ms(Clock::now() - due));
  }
  return row;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  const int firings = argc > 1 ? std::max(20, std::atoi(argv[1])) : 2000;
  std::vector<Row> rows;
  rows.push_back(MeasureConditionWait(firings));
  rows.push_back(MeasureTimer("interval timer, 1 ms, 1 timer", 1, 1, firings));
  // Twenty timers spread over the period, so 2000 firings of 30 ms take 3 s instead of 60 s; the
  // timer thread polls the same way for one 30 ms timer as for twenty.
  rows.push_back(MeasureTimer("interval timer, 30 ms, 20 timers", 30, 20, firings));
  // A check that one timer alone fares the same (a tenth of the firings: 6 s).
  rows.push_back(MeasureTimer("interval timer, 30 ms, 1 timer", 30, 1, firings / 10));

  std::printf("%-36s %8s %8s %8s %8s %8s %8s\n", "lateness (ms)", "samples", "min", "p50",
              "p90", "p99", "max");
  for (const Row& row : rows) {
    std::printf("%-36s %8zu %8.3f %8.3f %8.3f %8.3f %8.3f\n", row.name.c_str(),
                row.lateness.size(), Percentile(row.lateness, 0), Percentile(row.lateness, 0.5),
                Percentile(row.lateness, 0.9), Percentile(row.lateness, 0.99),
                Percentile(row.lateness, 1.0));
  }
  return 0;
}
