// A Win32 critical section that counts its nesting and reports unbalanced use.
#pragma once

#include "Base/Thread/ICriticalSection.h"
#include "Platform/Win32.h"

namespace Marrowstone::Base::Thread {

// Never allocates, so the allocators can use it. The enter count is one counter for the object;
// only the holding thread changes it.
class CCriticalSection : public ICriticalSection {
 public:
  CCriticalSection();
  // A held section is reported, left as often as it was entered (by the destroying thread, which
  // is expected to hold it), then deleted.
  ~CCriticalSection() override;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Enter() override;
  // Without a matching Enter it reports and leaves nothing.
  void Leave() override;

 private:
  CRITICAL_SECTION m_Section;
  int m_EnterCount;
};

}  // namespace Marrowstone::Base::Thread
