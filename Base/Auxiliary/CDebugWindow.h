// The debug output object: where every diagnostic line of the framework ends.
#pragma once

#include "Base/AppFrame/CAppBase.h"
#include "Base/Thread/CCriticalSection.h"
#include "Platform/Win32.h"

namespace Marrowstone::Base::Auxiliary {

// Two outputs, a list window and a log file, each behind a switch; both switches are off and
// nothing turns them on, so a line is dropped once it has been handed over. The object still
// brings its application base (with its interval-timer thread) and takes part in shut-down.
class CDebugWindow : public AppFrame::CAppBase {
 public:
  // The one object, created by the first call and destroyed at process exit.
  static CDebugWindow* GetInstance();

  CDebugWindow();
  ~CDebugWindow() override;

  // Takes one formatted line (used as it is, never formatted again). Callers are serialised.
  void Output(const char* text);

  // Whether the object has been created (for tests of the start-up order).
  static bool IsCreated();

 private:
  // Finalize callback: ends the application and its thread.
  void OnFinalize();

  HWND m_ListBox;
  Thread::CCriticalSection m_OutputLock;
  bool m_ShowWindow;
  bool m_WriteLog;
};

}  // namespace Marrowstone::Base::Auxiliary
