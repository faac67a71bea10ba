#include "Records/AppDataSandbox.h"

#include <cstdlib>

#include "common/TestSupport.h"
#include "System/SystemQueries.h"

#if defined(_WIN32)

// The real application-data folder is used as it is, by one sandbox at a time: test programs
// running side by side (records, dialogs, diagnosis) would otherwise move each other's record
// folder aside. A named mutex held for the sandbox's life makes them take turns.
class AppDataSandbox::Redirect {
 public:
  Redirect() : m_Mutex(CreateMutexA(nullptr, FALSE, "ms-test-appdata-sandbox")) {
    EXPECT_NE(m_Mutex, nullptr) << "error " << GetLastError();
    if (!m_Mutex) return;
    const DWORD waited = WaitForSingleObject(m_Mutex, 600000);
    m_Owned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    EXPECT_TRUE(m_Owned) << "another test program kept the application-data folder";
  }
  ~Redirect() {
    if (m_Owned) ReleaseMutex(m_Mutex);
    if (m_Mutex) CloseHandle(m_Mutex);
  }

 private:
  HANDLE m_Mutex;
  bool m_Owned = false;
};
static std::unique_ptr<AppDataSandbox::Redirect> MakeRedirect() {
  return std::make_unique<AppDataSandbox::Redirect>();
}

#else

// Points XDG_DATA_HOME at a temporary folder, and back again at destruction.
class AppDataSandbox::Redirect {
 public:
  Redirect() {
    const char* old = std::getenv("XDG_DATA_HOME");
    m_HadOld = old != nullptr;
    if (old) m_Old = old;
    // Drive Z: is the POSIX root, so Z:\tmp\x is /tmp/x.
    const std::string& windows = m_Folder.Path();
    EXPECT_TRUE(windows.size() > 2 && (windows[0] == 'Z' || windows[0] == 'z') && windows[1] == ':')
        << windows;
    std::string posix = windows.substr(2);
    for (char& c : posix) {
      if (c == '\\') c = '/';
    }
    setenv("XDG_DATA_HOME", posix.c_str(), 1);
  }
  ~Redirect() {
    if (m_HadOld) setenv("XDG_DATA_HOME", m_Old.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }

 private:
  TestSupport::TempDir m_Folder;
  bool m_HadOld = false;
  std::string m_Old;
};
static std::unique_ptr<AppDataSandbox::Redirect> MakeRedirect() {
  return std::make_unique<AppDataSandbox::Redirect>();
}

#endif

namespace {
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
}  // namespace

AppDataSandbox::AppDataSandbox() : m_Redirect(MakeRedirect()) {
  m_AppData = Marrowstone::Setup::GetAppDataDirectory();
  EXPECT_FALSE(m_AppData.empty()) << "no application-data folder";
  m_TamberExisted = Exists(Tamber());
  if (Exists(Folder())) {
    m_MovedAside = Folder() + ".test-" + std::to_string(GetCurrentProcessId());
    EXPECT_TRUE(MoveFileExA(Folder().c_str(), m_MovedAside.c_str(), 0))
        << "cannot move " << Folder() << " aside";
  }
}

AppDataSandbox::~AppDataSandbox() {
  EXPECT_TRUE(TestSupport::RemoveTree(Folder())) << "cannot remove " << Folder();
  if (!m_MovedAside.empty()) MoveFileExA(m_MovedAside.c_str(), Folder().c_str(), 0);
  if (!m_TamberExisted) TestSupport::RemoveTree(Tamber());
}

bool AppDataSandbox::WriteRecordFile(const std::string& bytes) const {
  CreateDirectoryA(Tamber().c_str(), nullptr);
  CreateDirectoryA(Folder().c_str(), nullptr);
  // A hidden file cannot be recreated without asking for the hidden attribute: clear it first.
  SetFileAttributesA(File().c_str(), FILE_ATTRIBUTE_NORMAL);
  return TestSupport::WriteFileBytes(File(), bytes);
}
