// An unnamed auto-reset event that remembers whether it was last set or reset.
#pragma once

#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/IEvent.h"

namespace Marrowstone::Base::Thread {

// Owns a kernel event from construction to destruction (or Close; Create makes a new one).
// A failed creation is not reported: the handle stays null and waits fail.
class CEvent : public IEvent {
 public:
  CEvent();
  ~CEvent() override;
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  void Set() override;
  void Reset() override;
  // Takes no lock, so a waiter never blocks Set.
  DWORD Wait(DWORD milliseconds) override;
  // Not changed when a wait consumes the signal of the auto-reset event.
  bool IsSet() override;
  HANDLE GetHandle() override;

  // Closes the event it has, creates a new, non-signalled one and returns it (null on failure).
  virtual HANDLE Create();
  virtual void Close();

 protected:
  struct ManualReset {};
  // For the manual-reset kind: creates that kind of event at once.
  explicit CEvent(ManualReset);
  HANDLE CreateKind(BOOL manualReset);

  HANDLE m_hEvent;
  bool m_State;
  CCriticalSection m_Lock;
};

}  // namespace Marrowstone::Base::Thread
