// Helpers of the start-up tests: a one-time signal, and a watch that tells when the thread of an
// interval timer has ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Base/Template/function_callback_vm0.h"
#include "Base/Timer/IIntervalTimer.h"
#include "Platform/Win32.h"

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

// Tells when the thread of the timer given to Arm has ended: a one-shot timer opens a handle of
// that thread, which passes a wait once the thread is gone. (Nothing runs on the thread's exit
// path: code there, such as a thread-local destructor, may run after the run-time has torn down
// the thread's own state.)
class TimerThreadWatch {
 public:
  TimerThreadWatch() = default;
  TimerThreadWatch(const TimerThreadWatch&) = delete;
  TimerThreadWatch& operator=(const TimerThreadWatch&) = delete;
  ~TimerThreadWatch() {
    if (m_Thread) CloseHandle(m_Thread);
  }

  // False when the timer thread did not run the planting timer within 10 s or could not be
  // opened.
  bool Arm(Marrowstone::Base::Timer::IIntervalTimer* timer) {
    timer->AddTimer(new Marrowstone::Base::Template::function_callback_vm0<TimerThreadWatch>(
                        this, &TimerThreadWatch::Plant),
                    0, 0, 1);
    return m_Planted.Wait() && m_Thread != nullptr;
  }
  // Waits up to 10 s; true once the thread has ended.
  bool WaitEnded() { return m_Thread && WaitForSingleObject(m_Thread, 10000) == WAIT_OBJECT_0; }

 private:
  void Plant() {
    m_Thread = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
    m_Planted.Fire();
  }

  HANDLE m_Thread = nullptr;  // written before m_Planted fires, read after
  Signal m_Planted;
};

}  // namespace InitTest
