// Start-up of the common-controls library.
#pragma once

namespace Marrowstone::Base::AppFrame {

// Calls the common-controls library's initialisation entry point, which that library exports
// by ordinal 17 only. True when the entry point was found and called.
bool InitializeCommonControls();

}  // namespace Marrowstone::Base::AppFrame
