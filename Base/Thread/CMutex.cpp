/*
 * Holds one named mutex handle: Create replaces it, and Wait and Close act on it only when it is
 * present.
 */
#include "Base/Thread/CMutex.h"

namespace Marrowstone::Base::Thread {

CMutex::CMutex() : m_hMutex(nullptr) {}

CMutex::~CMutex() { CMutex::Close(); }

int CMutex::Create(const char* name) {
  Close();
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
  // Read at once, so that no later call overwrites it; it separates result 1 from result 2.
  const DWORD error = GetLastError();
  if (!mutex) return 0;
  m_hMutex = mutex;
  return error == ERROR_ALREADY_EXISTS ? 2 : 1;
}

DWORD CMutex::Wait(DWORD milliseconds) {
  if (!m_hMutex) return 0;
  return WaitForSingleObject(m_hMutex, milliseconds);
}

void CMutex::Close() {
  if (!m_hMutex) return;
  ReleaseMutex(m_hMutex);
  CloseHandle(m_hMutex);
  m_hMutex = nullptr;
}

}  // namespace Marrowstone::Base::Thread
