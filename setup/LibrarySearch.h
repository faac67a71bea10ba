// Libraries are looked for in the system folder only. The setup is usually started from a
// downloads folder, where a library planted under a system library's name would otherwise be
// loaded in its place by the first LoadLibrary of that name.
#pragma once

namespace Marrowstone::Setup {

// Makes the system folder the only place where libraries loaded by name are searched
// (SetDefaultDllDirectories where the system has it); on older systems the current folder is
// taken out of the search (SetDllDirectoryA("")) and the search path's safe mode is made
// permanent. Called first thing in the entry point, before anything loads a library. True when
// the search is limited to the system folder; false where the system cannot do so (older
// systems, and off Windows, where no library is loaded by name).
bool LimitLibrarySearchToSystemFolder();

}  // namespace Marrowstone::Setup
