// Interface of the interval timer: callbacks run after a first delay and then periodically.
#pragma once

#include "Platform/Win32.h"

namespace Marrowstone::Base::Template {
class function_callback;
}

namespace Marrowstone::Base::Timer {

class IIntervalTimer {
 public:
  // Adds a timer that fires `firstDelay` ms from now and then every `interval` ms, `count` times
  // in all (0: until removed). Takes ownership of `callback`. Returns the timer's id, never 0;
  // 0 when `callback` is null or there is no memory for the timer (nothing is added then, and a
  // callback handed over is destroyed).
  virtual int AddTimer(Template::function_callback* callback, DWORD firstDelay, DWORD interval,
                       int count) = 0;
  // Stops a timer; a firing already under way completes. Unknown ids are ignored.
  virtual void RemoveTimer(int id) = 0;
  virtual void RemoveAllTimers() = 0;
  // Holds a timer; its progress towards the next firing is kept for the resume.
  virtual void PauseTimer(int id) = 0;
  virtual void ResumeTimer(int id) = 0;
  // Returns once a removed timer has been deleted by the timer thread. Never call it from a
  // timer callback, nor for a timer that nobody removes: it would not return.
  virtual void WaitTimerRemoved(int id) = 0;
  virtual ~IIntervalTimer() {}
};

}  // namespace Marrowstone::Base::Timer
