// What the thread-local manager knows of a thread-local value.
#pragma once

namespace Marrowstone::Base::Thread {

class ThreadLocalBase {
 public:
  // Drops the calling thread's value.
  virtual void ReleaseCurrentThread() = 0;
  // Drops every thread's value.
  virtual void ReleaseAll() = 0;
  // A start-up instance lives until process exit and does not unregister when destroyed.
  virtual void SetStartupInstance(bool value) = 0;
  virtual ~ThreadLocalBase() = default;
};

}  // namespace Marrowstone::Base::Thread
