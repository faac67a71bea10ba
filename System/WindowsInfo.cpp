// Windows version code and free disk space.
#include "System/SystemQueries.h"

namespace Marrowstone::Setup {

// The platform picks the branch, then major and minor select the code; for example, a 9x record of
// 4.10 whose service-pack text has 'A' as its second byte gives 5.
int WindowsVersionCodeOf(const OSVERSIONINFOA& info) {
  const DWORD major = info.dwMajorVersion;
  const DWORD minor = info.dwMinorVersion;
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      return 1;
    case VER_PLATFORM_WIN32_WINDOWS: {
      if (major < 4) return 1;
      if (major > 4) return 12;
      // Only this one byte is compared, so any other value leaves 9x 4.0 at 2 and 4.10 at 4.
      const char servicePack = info.szCSDVersion[1];
      switch (minor) {
        case 0: return (servicePack == 'B' || servicePack == 'C') ? 3 : 2;
        case 10: return servicePack == 'A' ? 5 : 4;
        case 90: return 6;
        default: return 1;
      }
    }
    case VER_PLATFORM_WIN32_NT:
      if (major <= 4) return 7;
      if (major == 5) {
        switch (minor) {
          case 0: return 8;
          case 1: return 9;
          case 2: return 10;
          default: return 12;
        }
      }
      // Every NT 6 minor gives 11; NT 7 and later give 12.
      return major == 6 ? 11 : 12;
    default:
      return 0;
  }
}

int GetWindowsVersionCode() {
  OSVERSIONINFOA info = {};
  // GetVersionExA fails unless the size field is set before the call.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return 0;
  return WindowsVersionCodeOf(info);
}

namespace {

GetDiskFreeSpaceExFunction LookupSystemDiskFreeSpaceEx() {
  // GetModuleHandleA adds no reference to the module, so nothing has to be freed afterwards.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (!kernel) return nullptr;
  // void (*)() is the generic function pointer type; the export has the Ex signature.
  return reinterpret_cast<GetDiskFreeSpaceExFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
}

}  // namespace

DiskFreeSpaceApi DefaultDiskFreeSpaceFunctions() {
  return DiskFreeSpaceApi{&LookupSystemDiskFreeSpaceEx, &GetDiskFreeSpaceA};
}

DiskFreeSpaceApi& DiskFreeSpaceFunctions() {
  // Initialized once, on the first call; tests assign its members and later restore them from
  // DefaultDiskFreeSpaceFunctions.
  static DiskFreeSpaceApi functions = DefaultDiskFreeSpaceFunctions();
  return functions;
}

std::uint64_t GetDiskFreeBytes(const std::string& root) {
  const DiskFreeSpaceApi& api = DiskFreeSpaceFunctions();
  // When the Ex function exists, its failure returns 0 and the legacy call is not tried.
  if (GetDiskFreeSpaceExFunction ex = api.lookupEx()) {
    ULARGE_INTEGER available = {}, total = {}, free = {};
    if (!ex(root.c_str(), &available, &total, &free)) return 0;
    return available.QuadPart;
  }
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!api.legacy(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
    return 0;
  }
  // 8 sectors x 512 bytes x 2,000,000 free clusters is 8,192,000,000, which wraps to
  // 3,897,032,704.
  const std::uint32_t product = static_cast<std::uint32_t>(sectorsPerCluster) *
                                static_cast<std::uint32_t>(bytesPerSector) *
                                static_cast<std::uint32_t>(freeClusters);
  return product;
}

}  // namespace Marrowstone::Setup
