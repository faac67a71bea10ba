// COM initialisation counted per thread, so that nested users initialise and uninitialise COM
// once per thread.
#pragma once

namespace Marrowstone::Base::Thread {

// The first call on a thread initialises COM; false (and no count kept) when that fails, so the
// next call tries again. Later calls only count.
bool ComInitialize();
// Counts down; the call that reaches 0 uninitialises COM. Without a count it does nothing.
void ComUninitialize();

}  // namespace Marrowstone::Base::Thread
