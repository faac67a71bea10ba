#include "Base/AppFrame/CSingleApp.h"

#include "System/SystemQueries.h"

namespace Marrowstone::Base::AppFrame {

CSingleApp::CSingleApp() : m_hMutex(nullptr), m_bSingle(true) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  path[MAX_PATH - 1] = '\0';  // a cut-off path is used as far as it came
  const std::string name = MutexNameFor(path);
  SetLastError(ERROR_SUCCESS);
  m_hMutex = CreateMutexA(nullptr, TRUE, name.c_str());
  // Only an existing mutex holds this instance back; any other failure counts as single.
  m_bSingle = GetLastError() != ERROR_ALREADY_EXISTS;
}

CSingleApp::~CSingleApp() {
  if (m_hMutex != nullptr) {
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
  }
}

bool CSingleApp::IsSingle() { return m_bSingle; }

std::string CSingleApp::MutexNameFor(const std::string& programPath) {
  return Setup::ToUpperAscii(Setup::ToForwardSlashes(programPath));
}

}  // namespace Marrowstone::Base::AppFrame
