// Helpers of the start-up tests: a one-time signal, and a watch that tells when the thread of an
// interval timer has ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Base/Template/function_callback_vm0.h"
#include "Base/Timer/IIntervalTimer.h"

namespace InitTest {

class Signal {
 public:
  void Fire() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Fired = true;
    m_Changed.notify_all();
  }
  // Waits up to 10 s; true once fired.
  bool Wait() {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_Fired; });
  }

 private:
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  bool m_Fired = false;
};

// Fires `Ended()` when the thread of the timer given to Arm ends: a one-shot timer plants a
// thread-local object there, whose destructor runs as that thread exits.
class TimerThreadWatch {
 public:
  // False when the timer thread did not run the planting timer within 10 s.
  bool Arm(Marrowstone::Base::Timer::IIntervalTimer* timer) {
    timer->AddTimer(new Marrowstone::Base::Template::function_callback_vm0<TimerThreadWatch>(
                        this, &TimerThreadWatch::Plant),
                    0, 0, 1);
    return m_Planted.Wait();
  }
  Signal& Ended() { return m_Ended; }

 private:
  struct Planted {
    Signal* ended = nullptr;
    ~Planted() {
      if (ended != nullptr) ended->Fire();
    }
  };
  void Plant() {
    static thread_local Planted planted;
    planted.ended = &m_Ended;
    m_Planted.Fire();
  }

  Signal m_Planted;
  Signal m_Ended;
};

}  // namespace InitTest
