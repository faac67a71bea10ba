// Single-instance guard: a named mutex derived from the program file's own path.
#pragma once

#include <string>

#include "Platform/Win32.h"

namespace Marrowstone::Base::AppFrame {

// Two runs of the same program file share the mutex name; a copy elsewhere has another. The
// mutex is never waited for and never released explicitly: closing the handle (at the latest
// when the process ends) gives it up.
class CSingleApp {
 public:
  CSingleApp();
  virtual ~CSingleApp();
  CSingleApp(const CSingleApp&) = delete;
  CSingleApp& operator=(const CSingleApp&) = delete;

  // False when another process already holds the mutex of this program file.
  bool IsSingle();

  // The mutex name for a program path: backslashes become slashes and ASCII letters upper case;
  // the second byte of a Shift-JIS character is never changed.
  static std::string MutexNameFor(const std::string& programPath);

 private:
  HANDLE m_hMutex;
  bool m_bSingle;
};

}  // namespace Marrowstone::Base::AppFrame
