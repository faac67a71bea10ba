/*
 * Keeps one entry per registered application (its owner thread, the application and the threads
 * attached to it) under one lock that every public method takes. Lookups by thread go through
 * FindLocked, which matches an owner or an attached ID. Register and Attach refuse any thread it
 * already finds, so each thread ID sits in at most one entry and the first match is the only one.
 */
#include "Base/AppFrame/CAppManager.h"

#include <algorithm>

#include "Base/Thread/CCriticalLock.h"

namespace Marrowstone::Base::AppFrame {

CAppManager::CAppManager() = default;
CAppManager::~CAppManager() = default;

// The caller must hold m_Lock; each entry's owner is checked before its attached list.
CAppManager::Entry* CAppManager::FindLocked(DWORD threadId) {
  for (Entry& entry : m_Entries) {
    if (entry.m_OwnerThreadId == threadId) return &entry;
    if (std::find(entry.m_Attached.begin(), entry.m_Attached.end(), threadId) !=
        entry.m_Attached.end()) {
      return &entry;
    }
  }
  return nullptr;
}

bool CAppManager::Register(DWORD ownerThreadId, IAppBase* app) {
  Thread::CCriticalLock lock(&m_Lock);
  if (app == nullptr || FindLocked(ownerThreadId) != nullptr) return false;
  m_Entries.push_back(Entry{ownerThreadId, app, {}});
  return true;
}

void CAppManager::Unregister(IAppBase* app) {
  Thread::CCriticalLock lock(&m_Lock);
  m_Entries.remove_if([app](const Entry& entry) { return entry.m_App == app; });
}

bool CAppManager::Attach(DWORD threadId) {
  Thread::CCriticalLock lock(&m_Lock);
  // Attaching the calling thread to itself fails, because FindLocked(threadId) then finds its own
  // entry.
  Entry* entry = FindLocked(GetCurrentThreadId());
  if (entry == nullptr || FindLocked(threadId) != nullptr) return false;
  entry->m_Attached.push_back(threadId);
  return true;
}

void CAppManager::Detach(DWORD threadId) {
  Thread::CCriticalLock lock(&m_Lock);
  for (Entry& entry : m_Entries) entry.m_Attached.remove(threadId);
}

IAppBase* CAppManager::GetApp() {
  Thread::CCriticalLock lock(&m_Lock);
  Entry* entry = FindLocked(GetCurrentThreadId());
  return entry != nullptr ? entry->m_App : nullptr;
}

HWND CAppManager::GetHWnd() {
  Thread::CCriticalLock lock(&m_Lock);
  Entry* entry = FindLocked(GetCurrentThreadId());
  // The application's GetWindowHandle runs with the registry lock still held.
  return entry != nullptr ? entry->m_App->GetWindowHandle() : nullptr;
}

bool CAppManager::IsEmpty() {
  Thread::CCriticalLock lock(&m_Lock);
  return m_Entries.empty();
}

}  // namespace Marrowstone::Base::AppFrame
