#include "Base/AppFrame/CAppInitializer.h"

#include <atomic>

#include "Base/AppFrame/CommonControls.h"
#include "Base/Thread/CThreadManager.h"
#include "Base/Thread/DebugReport.h"
#include "Base/Thread/StartupCallbacks.h"
#include "System/SystemQueries.h"

namespace Marrowstone::Base::AppFrame {

namespace {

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
  Thread::OpenDebugOutput();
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
  Thread::AppendInitializeCallback(callback);
}

void CAppInitializer::RegisterFinalizeCallback(Template::function_callback* callback) {
  Thread::AppendFinalizeCallback(callback);
}

void CAppInitializer::RunInitializeCallbacks() { Thread::RunInitializeCallbacks(); }

void CAppInitializer::RunFinalizeCallbacks() { Thread::RunFinalizeCallbacks(); }

}  // namespace Marrowstone::Base::AppFrame
