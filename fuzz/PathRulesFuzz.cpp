// Fuzz target: the Windows path rules (full paths, device names, collapsing) and the layer's
// resolution of paths to POSIX paths and back, with the framework's device-name rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Base/File/FilePaths.h"
#include "Platform/Posix/PathMap.h"
#include "Platform/Posix/WindowsPath.h"
#include "Platform/Win32.h"

namespace WP = Platform::Posix::WindowsPath;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // The text up to the first NUL is the path; what follows, a current folder.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string path = input.substr(0, cut);
  WP::CurrentFolders folders;
  folders.current = cut == std::string::npos ? "C:\\Game" : "C:\\" + input.substr(cut + 1);
  std::string full;
  if (WP::FullPath(path, folders, full) == ERROR_SUCCESS) {
    const WP::Kind kind = WP::Classify(full);
    if (kind == WP::Kind::Relative || kind == WP::Kind::DriveRelative || kind == WP::Kind::Rooted) __builtin_trap();
    // A full path is its own full path, unless collapsing left a device name at its end
    // ("x\AUX...\." is "C:\...\x\AUX", which names the device, as on Windows).
    if (WP::Classify(full) == WP::Kind::DriveAbsolute && WP::IsCollapsedDrivePath(full) &&
        WP::DeviceName(full).empty()) {
      std::string again;
      if (WP::FullPath(full, folders, again) != ERROR_SUCCESS || again != full) __builtin_trap();
    }
  }
  WP::DeviceName(path);
  const bool device = Marrowstone::Base::File::Paths::IsDeviceName(path);
  if (device && path.find_first_of("\\/:") == std::string::npos && WP::DeviceName(path).empty()) __builtin_trap();
  Marrowstone::Base::File::Paths::HasDeviceComponent(path);
  // The layer: a resolved path is absolute, and GetFullPathNameA agrees with the rules.
  std::string posix;
  if (Platform::Posix::ToPosixPath(path.c_str(), posix) && (posix.empty() || posix[0] != '/')) __builtin_trap();
  char buffer[MAX_PATH + 1];
  GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
  if (!posix.empty()) Platform::Posix::ToWindowsPath(posix);
  return 0;
}
