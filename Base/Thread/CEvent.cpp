/*
 * Manages a kernel event handle together with a remembered state. Set and Reset change both under
 * m_Lock, IsSet reads the state under that lock, and Wait goes straight to the handle. The
 * creation helpers close any earlier handle before making a new one.
 */
#include "Base/Thread/CEvent.h"

#include "Base/Thread/CCriticalLock.h"

namespace Marrowstone::Base::Thread {

CEvent::CEvent() : m_hEvent(nullptr), m_State(false) { CEvent::Create(); }

CEvent::CEvent(ManualReset) : m_hEvent(nullptr), m_State(false) { CreateKind(TRUE); }

CEvent::~CEvent() { CEvent::Close(); }

HANDLE CEvent::Create() { return CreateKind(FALSE); }

HANDLE CEvent::CreateKind(BOOL manualReset) {
  // Closing first means a repeated Create never leaves the previous handle open.
  Close();
  m_hEvent = CreateEventA(nullptr, manualReset, FALSE, nullptr);
  return m_hEvent;
}

void CEvent::Close() {
  if (m_hEvent) CloseHandle(m_hEvent);
  m_hEvent = nullptr;
}

void CEvent::Set() {
  CCriticalLock lock(&m_Lock);
  SetEvent(m_hEvent);
  m_State = true;
}

void CEvent::Reset() {
  CCriticalLock lock(&m_Lock);
  ResetEvent(m_hEvent);
  m_State = false;
}

DWORD CEvent::Wait(DWORD milliseconds) { return WaitForSingleObject(m_hEvent, milliseconds); }

bool CEvent::IsSet() {
  CCriticalLock lock(&m_Lock);
  return m_State;
}

HANDLE CEvent::GetHandle() { return m_hEvent; }

}  // namespace Marrowstone::Base::Thread
