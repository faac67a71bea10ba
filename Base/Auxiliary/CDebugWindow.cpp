#include "Base/Auxiliary/CDebugWindow.h"

#include <atomic>
#include <cstring>

#include "Base/AppFrame/CAppInitializer.h"
#include "Base/Template/function_callback_vm0.h"
#include "Base/Thread/CCriticalLock.h"

namespace Marrowstone::Base::Auxiliary {

namespace {
std::atomic<bool> g_Created{false};
}  // namespace

CDebugWindow::CDebugWindow() : m_ListBox(nullptr), m_ShowWindow(false), m_WriteLog(false) {
  SetStopAllOnExit(false);
  AppFrame::CAppInitializer::RegisterFinalizeCallback(
      new Template::function_callback_vm0<CDebugWindow>(this, &CDebugWindow::OnFinalize));
  g_Created = true;
}

// Neither output was ever opened, so there is nothing to close. The application base stops the
// interval timer's thread.
CDebugWindow::~CDebugWindow() { g_Created = false; }

bool CDebugWindow::IsCreated() { return g_Created; }

void CDebugWindow::Output(const char* text) {
  if (text == nullptr) return;
  size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '\n') --length;
  Thread::CCriticalLock lock(&m_OutputLock);
  // Both outputs are off for the life of the program: the line goes nowhere, and neither the
  // list window nor the log file is ever made.
  static_cast<void>(length);
}

void CDebugWindow::OnFinalize() {
  Quit();
  RequestStop();
}

}  // namespace Marrowstone::Base::Auxiliary
