// A lock that a thread enters and leaves; re-entrant for the thread that holds it.
#pragma once

namespace Marrowstone::Base::Thread {

class ICriticalSection {
 public:
  virtual void Enter() = 0;
  virtual void Leave() = 0;
  virtual ~ICriticalSection() = default;
};

}  // namespace Marrowstone::Base::Thread
