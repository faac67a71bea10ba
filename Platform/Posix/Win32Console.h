// Console control handlers off Windows: the signals that end a console program ask its
// handlers first, as Windows asks them on Ctrl+C or when the console closes.
//
// SIGINT is CTRL_C_EVENT; SIGHUP (the terminal went away) and SIGTERM (asked to end) are
// CTRL_CLOSE_EVENT. Handlers run on a thread of the layer (as on Windows, a thread of its own),
// the last one added first; the first that returns TRUE ends the handling and the process goes
// on. When none does, the process ends as the signal's default would have ended it. The signals
// are caught from the first handler added on; SIGKILL, as ending a process from outside on
// Windows, asks nobody.
#pragma once

#include "Platform/Posix/Win32Base.h"

#define CTRL_C_EVENT 0u
#define CTRL_BREAK_EVENT 1u
#define CTRL_CLOSE_EVENT 2u

typedef BOOL(WINAPI* PHANDLER_ROUTINE)(DWORD controlType);

// Adds (`add` TRUE) or removes a handler. A null handler (ignoring Ctrl+C) fails with
// ERROR_CALL_NOT_IMPLEMENTED; removing one that was not added fails with
// ERROR_INVALID_PARAMETER.
BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
