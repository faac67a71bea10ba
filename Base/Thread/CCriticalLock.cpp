/*
 * Implements the counting scoped lock. The constructor takes the section once, Enter and Leave
 * move a per-lock count together with the section, and the destructor gives back whatever count
 * remains.
 */
#include "Base/Thread/CCriticalLock.h"

#include "Base/Thread/DebugReport.h"
#include "Texts/ThreadTexts.h"

namespace Marrowstone::Base::Thread {

CCriticalLock::CCriticalLock(ICriticalSection* section) : m_Section(section), m_EnterCount(0) {
  if (!m_Section) DebugReport("%s", Texts::CriticalLockNullSection);
  CCriticalLock::Enter();
}

CCriticalLock::~CCriticalLock() {
  // Each pass lowers the count before leaving, so the count always equals the holds still
  // outstanding.
  while (m_EnterCount > 0) {
    --m_EnterCount;
    if (m_Section) m_Section->Leave();
  }
}

void CCriticalLock::Enter() {
  if (m_Section) m_Section->Enter();
  ++m_EnterCount;
}

void CCriticalLock::Leave() {
  if (m_EnterCount == 0) {
    DebugReport("%s", Texts::CriticalLockLeaveNotEntered);
    return;
  }
  --m_EnterCount;
  if (m_Section) m_Section->Leave();
}

}  // namespace Marrowstone::Base::Thread
