#include "Dialogs/DialogTestSupport.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace DialogTest {

bool WriteSparseFile(const std::string& path, std::uint64_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  if (size > 0) {
    LONG high = static_cast<LONG>((size - 1) >> 32);
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(file, static_cast<LONG>(static_cast<DWORD>(size - 1)), &high,
                                     FILE_BEGIN);
    DWORD written = 0;
    ok = !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) &&
         WriteFile(file, "x", 1, &written, nullptr) && written == 1;
  }
  CloseHandle(file);
  return ok;
}

#if defined(_WIN32)

bool MakeFolderLink(const std::string& link, const std::string& target) {
  return CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE &&
         (GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

#else

namespace {
// The POSIX path of a Windows path on drive Z: (the POSIX root), where the test folders are.
std::string PosixOf(const std::string& windows) {
  std::string posix = windows.substr(2);
  for (char& c : posix) {
    if (c == '\\') c = '/';
  }
  return posix;
}
}  // namespace

bool MakeFolderLink(const std::string& link, const std::string& target) {
  return symlink(PosixOf(target).c_str(), PosixOf(link).c_str()) == 0;
}

#endif

}  // namespace DialogTest
