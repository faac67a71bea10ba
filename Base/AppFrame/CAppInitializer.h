// The application initializer: brings the framework up and down. Process-wide beside it: the
// initialize list and the finalize list (kept below the framework's modules, in
// Thread/StartupCallbacks, so that lower modules can join them).
#pragma once

#include <string>

#include "Base/AppFrame/CInitializerScript.h"
#include "Base/Template/function_callback.h"
#include "Platform/Win32.h"

namespace Marrowstone::Base::AppFrame {

// The first object the entry point builds and the last it destroys; exactly one exists at a
// time, on the main thread.
class CAppInitializer {
 public:
  // Start-up, in this order: the settings are read from "cfg\init.ini" in the folder the process
  // started in; the object is published (GetInitializerScript); the common controls are
  // initialised; the initialize list runs; the debug output object is made; the program's folder
  // becomes the current folder. Nothing is reported and nothing fails.
  CAppInitializer(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine,
                  int showCommand);
  // Shut-down, in this order: every framework thread is stopped (the thread manager's StopAll);
  // the finalize list runs; the object is withdrawn; the settings go last.
  virtual ~CAppInitializer();
  CAppInitializer(const CAppInitializer&) = delete;
  CAppInitializer& operator=(const CAppInitializer&) = delete;

  // The settings of the living initializer; null while none lives.
  static CInitializerScript* GetInitializerScript();

  // The folder that start-up makes current for a program at `programPath`: the drive and folder
  // of its full path without the final backslash ("C:\Setup"; "C:" for a program in a root,
  // which Windows resolves to that drive's current folder).
  static std::string ProgramFolderOf(const std::string& programPath);
  // Test seam: the program path that start-up takes instead of the module's own; empty restores
  // the module's.
  static void SetModulePathForTesting(const std::string& programPath);

  // Take ownership of a heap-allocated callback and append it to the initialize (finalize) list.
  // A null callback is ignored. The registry is created by the first call.
  static void RegisterInitializeCallback(Template::function_callback* callback);
  static void RegisterFinalizeCallback(Template::function_callback* callback);

  // Run a list: every callback once, first registered first, then the list is emptied, which
  // destroys the callbacks. A callback registered while a list runs is not called by that run.
  // The initializer's construction runs the initialize list and its destruction the finalize
  // list.
  static void RunInitializeCallbacks();
  static void RunFinalizeCallbacks();

 private:
  HINSTANCE m_hInstance;
  HINSTANCE m_hPrevInstance;
  char* m_CommandLine;
  int m_ShowCommand;
  // Read first and destroyed last, so finalize callbacks can still read settings.
  CInitializerScript m_Script;
};

}  // namespace Marrowstone::Base::AppFrame
