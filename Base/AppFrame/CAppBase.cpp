#include "Base/AppFrame/CAppBase.h"

#include "Base/Thread/CCriticalLock.h"

namespace Marrowstone::Base::AppFrame {

CAppBase::CAppBase()
    : m_Window(nullptr), m_QuitRequested(false), m_StopAllOnExit(true) {
  m_CreateWndEvent.Reset();
}

CAppBase::~CAppBase() {
  RequestStop();
  {
    Thread::CCriticalLock lock(&m_Lock);
    delete m_Window;
    m_Window = nullptr;
  }
  // Returns at once when the application's thread never started. The interval timer stops and
  // joins its own thread as a member.
  Stop();
}

void CAppBase::Quit() {
  HWND window = nullptr;
  {
    Thread::CCriticalLock lock(&m_Lock);
    m_QuitRequested = true;
    window = m_Window != nullptr ? m_Window->GetHandle() : nullptr;
  }
  // Without a window this queues WM_CLOSE for the calling thread, where nothing reads it.
  PostMessageA(window, WM_CLOSE, 0, 0);
}

IAppWindow* CAppBase::GetWindow() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_Window;
}

HWND CAppBase::GetWindowHandle() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_Window != nullptr ? m_Window->GetHandle() : nullptr;
}

Timer::IIntervalTimer* CAppBase::GetIntervalTimer() { return &m_IntervalTimer; }

void CAppBase::SetStopAllOnExit(bool stopAll) {
  Thread::CCriticalLock lock(&m_Lock);
  m_StopAllOnExit = stopAll;
}

bool CAppBase::GetStopAllOnExit() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_StopAllOnExit;
}

void CAppBase::RequestStop() { Thread::CThread::RequestStop(); }

bool CAppBase::HookMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool CAppBase::IsQuitRequested() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_QuitRequested;
}

}  // namespace Marrowstone::Base::AppFrame
