// The debug output object: where every diagnostic line of the framework ends.
#pragma once

#include "Base/AppFrame/CAppBase.h"
#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/CSingleton.h"
#include "Platform/Win32.h"

namespace Marrowstone::Base::Auxiliary {

// Two outputs, a list window and a log file, each behind a switch; both switches are off and
// nothing turns them on, so a line is dropped once it has been handed over. The object still
// brings its application base (with its interval-timer thread) and takes part in shut-down.
class CDebugWindow : public AppFrame::CAppBase {
 public:
  // The one object, created by the first call and destroyed at process exit. Null after that
  // destruction, and on the creating thread while the object is being constructed.
  static CDebugWindow* GetInstance() { return Thread::CSingleton<CDebugWindow>::GetInstance(); }
  // Whether the object exists now (it is created on first use).
  static bool IsCreated();

  ~CDebugWindow() override;

  // Takes one formatted line, used as it is (never formatted again); a final line feed is
  // dropped. Callers from all threads are serialised; with both outputs off nothing shows.
  void Output(const char* text);

 private:
  CDebugWindow();
  friend class Thread::CSingleton<CDebugWindow>;

  // Finalize callback: ends the application and asks its thread to stop.
  void OnFinalize();

  HWND m_ListBox;
  Thread::CCriticalSection m_OutputLock;
  bool m_ShowWindow;
  bool m_WriteLog;
};

}  // namespace Marrowstone::Base::Auxiliary
