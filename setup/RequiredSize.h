// The size of the add-on: every file under the add-on folder, found by a recursive walk, then
// each one searched for again and its size added.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Marrowstone::Setup {

// The files under `folder` that match "*.*", depth-first in the order the system delivers the
// names (a sub-folder's files come where the sub-folder is met), as paths of the form
// folder\name with '/' turned into '\' and doubled backslashes collapsed; for an empty folder,
// names relative to the current folder. A folder that cannot be read adds nothing. Folders
// reached through a symbolic link or junction (reparse points) are not entered, so a link that
// leads back up the tree cannot make the walk endless or count the same files again.
std::vector<std::string> ListAddOnFiles(const std::string& folder);

// The sum of the sizes of `paths`, each found by a fresh search (DialogSystemCalls().findOne),
// with the whole 64-bit size of each file. A path that is no longer found adds nothing.
std::uint64_t SumFileSizes(const std::vector<std::string>& paths);

// SumFileSizes(ListAddOnFiles(folder)).
std::uint64_t RequiredBytesOf(const std::string& folder);

// "%d MB" of whole mebibytes (bytes / 1024 / 1024, rounded down; the low 32 bits of the count
// as a signed number).
std::string MegabytesText(std::uint64_t bytes);

}  // namespace Marrowstone::Setup
