// The shell on POSIX: ShellExecuteA/ShellExecuteExA (programs started directly, documents handed
// to the desktop's opener) and the application-data folder.
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Bytes.h"
#include "Platform/NeverDestroyed.h"
#include "Platform/Posix/PathMap.h"
#include "Platform/Posix/ProcessInternal.h"
#include "Platform/Posix/Win32Process.h"
#include "Platform/Posix/Win32System.h"

using namespace Platform::Posix;

namespace {

constexpr INT_PTR kShellSuccess = 33;

bool HasFolderPart(const std::string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (Marrowstone::Bytes::IsLeadByte(c) && i + 1 < name.size()) {
      ++i;
    } else if (c == '\\' || c == '/' || c == ':') {
      return true;
    }
  }
  return false;
}

bool FindOnPath(const char* program, std::string& posixPath) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  const std::string list = path;
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(':', start);
    std::string folder = list.substr(start, end == std::string::npos ? end : end - start);
    if (!folder.empty()) {
      const std::string candidate = folder + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) {
        posixPath = candidate;
        return true;
      }
    }
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// The outcome of one shell request: the value ShellExecuteA returns (above 32 on success) and
// the process started, if any.
struct ShellResult {
  INT_PTR code;
  HANDLE process;
};

ShellResult Fail(INT_PTR code, DWORD error) {
  SetLastError(error);
  return ShellResult{code, nullptr};
}

ShellResult Execute(const char* verb, const char* file, const char* parameters,
                    const char* directory) {
  // Verbs are names of registry keys, so their letter case does not matter. "runas" runs without
  // elevation (off Windows there is none); "edit" hands a document to the desktop's opener, which
  // opens text in an editor, and has no meaning for a program.
  const bool edit = verb && strcasecmp(verb, "edit") == 0;
  if (verb && *verb && !edit && strcasecmp(verb, "open") != 0 && strcasecmp(verb, "runas") != 0) {
    return Fail(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
  }
  if (!file || !*file) return Fail(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
  const std::string name = file;
  const bool inFolder = directory && *directory;

  // The file: relative names are taken in the given folder, else in the current one; a bare
  // program name is also looked for where CreateProcessA looks.
  std::string windowsPath = name;
  if (inFolder && !HasFolderPart(name)) windowsPath = std::string(directory) + "\\" + name;
  ResolvedPath resolved{};
  struct stat st;
  std::string posixFile;
  const bool resolvedOk = ResolvePath(windowsPath.c_str(), resolved);
  bool found = resolvedOk && stat(resolved.posix.c_str(), &st) == 0;
  if (found) {
    posixFile = resolved.posix;
  } else if (!HasFolderPart(name)) {
    found = FindProgramFile(name, posixFile) && stat(posixFile.c_str(), &st) == 0;
  }
  if (!found) {
    // A missing folder is told by the last error only; the result is SE_ERR_FNF either way.
    if (resolvedOk && !resolved.parentExists) return Fail(SE_ERR_FNF, ERROR_PATH_NOT_FOUND);
    return Fail(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
  }

  std::string folder;
  if (inFolder) {
    struct stat folderStat;
    if (!ToPosixPath(directory, folder) || stat(folder.c_str(), &folderStat) != 0 ||
        !S_ISDIR(folderStat.st_mode)) {
      return Fail(SE_ERR_PNF, ERROR_DIRECTORY);
    }
  } else if (!ToPosixPath(".", folder)) {
    folder.clear();
  }

  std::string program;
  std::vector<std::string> args;
  const bool isProgram = S_ISREG(st.st_mode) && access(posixFile.c_str(), X_OK) == 0;
  if (edit && !S_ISREG(st.st_mode)) return Fail(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
  if (isProgram && !edit) {
    // A program: started directly, its parameters split as its C run-time would split them.
    program = posixFile;
    const std::string line =
        "\"" + name + "\"" + (parameters && *parameters ? std::string(" ") + parameters : "");
    args = SplitCommandLine(line.c_str());
  } else {
    // A document or folder: the desktop's opener, when there is one.
    if (!FindOnPath("xdg-open", program)) return Fail(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
    args = {"xdg-open", posixFile};
  }
  HANDLE process = SpawnProcess(program, args, nullptr, folder, false, nullptr, nullptr);
  if (!process) {
    const DWORD error = GetLastError();
    return Fail(error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED : SE_ERR_FNF, error);
  }
  return ShellResult{kShellSuccess, process};
}

// The application-data folder: the XDG data home ($XDG_DATA_HOME when it is an absolute path,
// else $HOME/.local/share) as a Windows path; empty when there is none.
std::string AppDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string posix;
  if (xdg && xdg[0] == '/') {
    posix = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
      const passwd* entry = getpwuid(getuid());
      home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return std::string();
    posix = std::string(home) + "/.local/share";
  }
  while (posix.size() > 1 && posix.back() == '/') posix.pop_back();
  return ToWindowsPath(posix);
}

// The shell allocator: plain malloc and free. One object for the process, never destroyed.
class ShellMalloc final : public IMalloc {
 public:
  HRESULT WINAPI QueryInterface(const void*, void** object) override {
    if (object) *object = nullptr;
    return static_cast<HRESULT>(0x80004002);  // E_NOINTERFACE
  }
  ULONG WINAPI AddRef() override { return 1; }
  ULONG WINAPI Release() override { return 1; }
  void* WINAPI Alloc(SIZE_T size) override { return std::malloc(size ? size : 1); }
  void* WINAPI Realloc(void* block, SIZE_T size) override { return std::realloc(block, size); }
  void WINAPI Free(void* block) override { std::free(block); }
  SIZE_T WINAPI GetSize(void*) override { return static_cast<SIZE_T>(-1); }
  int WINAPI DidAlloc(void*) override { return -1; }
  void WINAPI HeapMinimize() override {}
};

ShellMalloc& TheShellMalloc() {
  return Marrowstone::NeverDestroyed<ShellMalloc>();
}

constexpr unsigned kItemListMagic = 0x4D534944;  // marks the item lists made here

}  // namespace

// An item list of this layer names a file-system folder by its Windows path.
struct _ITEMIDLIST {
  unsigned magic;
  char path[MAX_PATH];
};

HINSTANCE WINAPI ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, INT showCommand) {
  const ShellResult result = Execute(verb, file, parameters, directory);
  if (result.process) CloseHandle(result.process);
  return reinterpret_cast<HINSTANCE>(result.code);
}

BOOL WINAPI ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  const ULONG supported = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOA) || (info->fMask & ~supported) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  const ShellResult result = Execute(info->lpVerb, info->lpFile, info->lpParameters,
                                     info->lpDirectory);
  info->hInstApp = reinterpret_cast<HINSTANCE>(result.code);
  if (result.code <= 32) return FALSE;
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
    info->hProcess = result.process;
  } else if (result.process) {
    CloseHandle(result.process);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

HRESULT WINAPI SHGetMalloc(LPMALLOC* malloc) {
  if (!malloc) return E_INVALIDARG;
  *malloc = &TheShellMalloc();
  return S_OK;
}

HRESULT WINAPI SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list) {
  if (!list) return E_INVALIDARG;
  *list = nullptr;
  if (folder != CSIDL_APPDATA) return E_INVALIDARG;
  const std::string path = AppDataFolder();
  if (path.empty() || path.size() >= MAX_PATH) return E_FAIL;
  auto* item = static_cast<ITEMIDLIST*>(TheShellMalloc().Alloc(sizeof(ITEMIDLIST)));
  if (!item) return E_OUTOFMEMORY;
  std::memset(item, 0, sizeof *item);
  item->magic = kItemListMagic;
  std::memcpy(item->path, path.c_str(), path.size() + 1);
  *list = item;
  return S_OK;
}

BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
  if (!list || !path || list->magic != kItemListMagic) return FALSE;
  std::strcpy(path, list->path);
  return TRUE;
}
