#include "Base/AppFrame/CAppInitializer.h"

#include <atomic>
#include <list>

#include "Base/AppFrame/CommonControls.h"
#include "Base/Auxiliary/CDebugWindow.h"
#include "Base/Template/function_callback_obj.h"
#include "Base/Thread/CCriticalLock.h"
#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/CSingleton.h"
#include "Base/Thread/CThreadManager.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Base::AppFrame {

namespace {

using Callbacks = std::list<Template::function_callback_obj<void>>;

// The two lists. Each entry is the only handle of its callback, so dropping the entry destroys
// the callback; whatever is left is destroyed with the registry at process exit.
class CallbackRegistry {
 public:
  void Append(Callbacks CallbackRegistry::*list, Template::function_callback* callback) {
    if (!callback) return;
    Template::function_callback_obj<void> entry(callback);
    Thread::CCriticalLock lock(&m_Lock);
    (this->*list).push_back(entry);
  }

  void Run(Callbacks CallbackRegistry::*list) {
    Callbacks running;
    {
      Thread::CCriticalLock lock(&m_Lock);
      running.swap(this->*list);
    }
    for (const auto& entry : running) entry();
  }

  Callbacks m_Initialize;
  Callbacks m_Finalize;

 private:
  friend class Thread::CSingleton<CallbackRegistry>;
  CallbackRegistry() = default;

  Thread::CCriticalSection m_Lock;
};

CallbackRegistry* Registry() { return Thread::CSingleton<CallbackRegistry>::GetInstance(); }

// The living initializer: written on the main thread only, read from any thread.
std::atomic<CAppInitializer*> g_Current{nullptr};

std::string& ModulePathForTesting() {
  static std::string path;
  return path;
}

std::string ProgramFolder() {
  const std::string& seam = ModulePathForTesting();
  if (!seam.empty()) return CAppInitializer::ProgramFolderOf(seam);
  return Setup::GetModuleDirectory();
}

}  // namespace

CAppInitializer::CAppInitializer(HINSTANCE instance, HINSTANCE previousInstance,
                                 char* commandLine, int showCommand)
    : m_hInstance(instance),
      m_hPrevInstance(previousInstance),
      m_CommandLine(commandLine),
      m_ShowCommand(showCommand),
      m_Script() {  // reads the settings against the folder the process started in
  g_Current = this;
  InitializeCommonControls();
  RunInitializeCallbacks();
  Auxiliary::CDebugWindow::GetInstance();
  // From here on relative paths resolve against the program's folder. A failure leaves the
  // folder as it was.
  SetCurrentDirectoryA(ProgramFolder().c_str());
}

CAppInitializer::~CAppInitializer() {
  // Does nothing when it has already run (a second instance stops the threads itself).
  if (Thread::CThreadManager* threads = Thread::CThreadManager::GetInstance()) threads->StopAll();
  RunFinalizeCallbacks();
  g_Current = nullptr;
}

CInitializerScript* CAppInitializer::GetInitializerScript() {
  CAppInitializer* current = g_Current;
  return current != nullptr ? &current->m_Script : nullptr;
}

std::string CAppInitializer::ProgramFolderOf(const std::string& programPath) {
  std::string folder, file;
  Setup::SplitPath(Setup::GetFullPath(programPath), folder, file);
  return folder;
}

void CAppInitializer::SetModulePathForTesting(const std::string& programPath) {
  ModulePathForTesting() = programPath;
}

void CAppInitializer::RegisterInitializeCallback(Template::function_callback* callback) {
  CallbackRegistry* registry = Registry();
  if (registry) {
    registry->Append(&CallbackRegistry::m_Initialize, callback);
  } else {
    delete callback;  // after the registry's end at exit: it would never run
  }
}

void CAppInitializer::RegisterFinalizeCallback(Template::function_callback* callback) {
  CallbackRegistry* registry = Registry();
  if (registry) {
    registry->Append(&CallbackRegistry::m_Finalize, callback);
  } else {
    delete callback;
  }
}

void CAppInitializer::RunInitializeCallbacks() {
  if (CallbackRegistry* registry = Registry()) registry->Run(&CallbackRegistry::m_Initialize);
}

void CAppInitializer::RunFinalizeCallbacks() {
  if (CallbackRegistry* registry = Registry()) registry->Run(&CallbackRegistry::m_Finalize);
}

}  // namespace Marrowstone::Base::AppFrame
