// The path and text helpers that the File module's readers use: Windows paths in code page 932,
// a lead byte and its trail byte always handled as one character.
#pragma once

#include <cstdint>
#include <string>

namespace Marrowstone::Base::File {
class CNormalFile;
}

namespace Marrowstone::Base::File::Paths {

std::string GetFullPath(const std::string& path);
// Whether a directory search finds `path` (a file or a folder).
bool Exists(const std::string& path);

// What OpenIfPresent found at a path.
enum class Presence {
  Opened,        // a file, now open for reading
  Present,       // something a directory search finds, which could not be opened
  Absent,        // nothing
  FolderAbsent,  // nothing, and the path's folder does not exist either
};
// Looks for `path` by opening it with `file` (a plain open for reading), which finds a file in
// one step where a search followed by an open takes two. A failed open answers only when its
// error says that nothing is there; otherwise a directory search decides, so the answer is the
// one Exists gives.
Presence OpenIfPresent(CNormalFile& file, const std::string& path);
std::string GetParentDirectory(const std::string& path);
std::string ToLowerAscii(const std::string& text);
std::string ToBackslashes(const std::string& text);
std::string ToForwardSlashes(const std::string& text);
std::string CollapseBackslashes(const std::string& text);
void SplitPath(const std::string& path, std::string& folder, std::string& file);
void SplitFileName(const std::string& path, std::string& extension, std::string& name);
std::string IntToString(int64_t value);

// Whether a file name (one path component, Shift-JIS) is a DOS device name, which Windows
// takes for the device in every folder: CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9 in any
// letter case, with any extension ("nul.txt", "COM1.tar.gz") and trailing blanks.
bool IsDeviceName(const std::string& name);
// Whether any component of a path (split at '\', '/' and a drive's ':') is a device name.
bool HasDeviceComponent(const std::string& path);

}  // namespace Marrowstone::Base::File::Paths
