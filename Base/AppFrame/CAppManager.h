// Process-wide registry that maps threads to the application objects they belong to.
#pragma once

#include <list>

#include "Base/AppFrame/IAppBase.h"
#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/CSingleton.h"
#include "Platform/Win32.h"

namespace Marrowstone::Base::AppFrame {

// An application's thread registers its object as owner; further threads may be attached to it.
// Nothing in this program starts an application thread, so the registry stays empty.
class CAppManager {
 public:
  // The one registry, created on first use and destroyed at process exit.
  static CAppManager* GetInstance() { return Thread::CSingleton<CAppManager>::GetInstance(); }

  CAppManager();
  virtual ~CAppManager();
  CAppManager(const CAppManager&) = delete;
  CAppManager& operator=(const CAppManager&) = delete;

  // Registers `app` as owned by thread `ownerThreadId`. False (nothing changed) for a null
  // application or a thread that already belongs to one.
  bool Register(DWORD ownerThreadId, IAppBase* app);
  // Removes the application's entry with its attached threads.
  void Unregister(IAppBase* app);
  // Attaches thread `threadId` to the application of the calling thread. False, and the
  // registry unchanged, when the calling thread belongs to none or `threadId` already belongs
  // to one.
  bool Attach(DWORD threadId);
  void Detach(DWORD threadId);

  // The application of the calling thread (as owner or attached thread), or null.
  IAppBase* GetApp();
  // That application's window handle, or null.
  HWND GetHWnd();
  bool IsEmpty();

 private:
  struct Entry {
    DWORD m_OwnerThreadId;
    IAppBase* m_App;
    std::list<DWORD> m_Attached;
  };
  Entry* FindLocked(DWORD threadId);

  std::list<Entry> m_Entries;
  Thread::CCriticalSection m_Lock;
};

}  // namespace Marrowstone::Base::AppFrame
