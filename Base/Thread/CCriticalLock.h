// A scoped lock over a critical section that can be left and entered again inside its scope.
#pragma once

#include "Base/Thread/ICriticalSection.h"

namespace Marrowstone::Base::Thread {

// Construction enters the section once; destruction leaves it as often as this lock entered it,
// so a scope always ends with the section released exactly as often as it was taken. To block on
// something without holding the section: Leave(), wait, Enter(). Not shared between threads.
class CCriticalLock {
 public:
  // A null section is reported and accepted: the lock then only counts.
  explicit CCriticalLock(ICriticalSection* section);
  CCriticalLock(const CCriticalLock&) = delete;
  CCriticalLock& operator=(const CCriticalLock&) = delete;

  virtual void Enter();
  // Without a matching Enter it reports and leaves nothing.
  virtual void Leave();
  virtual ~CCriticalLock();

 private:
  ICriticalSection* m_Section;
  int m_EnterCount;
};

}  // namespace Marrowstone::Base::Thread
