/*
 * Wraps a Win32 critical section with a counter. Enter raises the count only after the section is
 * acquired, and Leave lowers it before releasing, so the count changes only while the section is
 * held.
 */
#include "Base/Thread/CCriticalSection.h"

#include "Base/Thread/DebugReport.h"
#include "Texts/ThreadTexts.h"

namespace Marrowstone::Base::Thread {

CCriticalSection::CCriticalSection() : m_EnterCount(0) { InitializeCriticalSection(&m_Section); }

CCriticalSection::~CCriticalSection() {
  if (m_EnterCount > 0) {
    DebugReport("%s", Texts::CriticalSectionDestroyedEntered);
    // The count is copied first because every Leave lowers m_EnterCount.
    for (int count = m_EnterCount; count > 0; --count) CCriticalSection::Leave();
  }
  DeleteCriticalSection(&m_Section);
}

void CCriticalSection::Enter() {
  EnterCriticalSection(&m_Section);
  ++m_EnterCount;
}

void CCriticalSection::Leave() {
  if (m_EnterCount == 0) {
    DebugReport("%s", Texts::CriticalSectionLeaveNotEntered);
    return;
  }
  --m_EnterCount;
  LeaveCriticalSection(&m_Section);
}

}  // namespace Marrowstone::Base::Thread
