// What the thread code of the layer needs from the synchronisation code. Internal to the layer.
#pragma once

#include "Platform/Posix/Win32Base.h"

namespace Platform::Posix {

// Abandons every mutex that the thread with this id owns: each becomes free, and the next wait
// that passes gets WAIT_ABANDONED. Called as a thread ends, before its handle is signalled.
// (Threads that the layer did not create are handled at their exit as well.)
void AbandonMutexesOfThread(DWORD threadId);

}  // namespace Platform::Posix
