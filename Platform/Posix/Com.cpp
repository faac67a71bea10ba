// COM initialisation of the Win32 layer (declared in Win32System.h). There are no COM objects off
// Windows; what remains is the per-thread count that decides between S_OK and S_FALSE.
#include "Platform/Posix/Win32System.h"

namespace {
// How often the calling thread has initialised COM without uninitialising it again.
thread_local DWORD t_ComInitializations = 0;
}  // namespace

// The reserved argument is ignored, as Windows ignores it.
HRESULT WINAPI CoInitialize(LPVOID) { return t_ComInitializations++ == 0 ? S_OK : S_FALSE; }

// One more uninitialise than initialise does nothing.
void WINAPI CoUninitialize() {
  if (t_ComInitializations > 0) --t_ComInitializations;
}
