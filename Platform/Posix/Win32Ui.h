// Win32 Ui subset off Windows. (Contract comments beside each declaration.)
#pragma once

#include "Platform/Posix/Win32Base.h"

// MessageBoxA styles: buttons, icons and modality (the documented values).
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

// Dialog and message-box results.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Shows a message box. For now the console form only: writes the caption and the text (their raw
// CP932 bytes, unconverted) to standard error and answers IDOK whatever the buttons; the owner and
// the style are not looked at.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- Posted messages and common-controls start-up (Messages.cpp) ----
//
// There are no windows behind this block: the only target of PostMessageA is the calling thread's
// own queue (a null window), as Windows does for a null window handle. Nothing of the project
// reads that queue except PeekMessageA, which exists so that the behaviour can be checked.

#define WM_NULL 0x0000u
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_USER 0x0400u

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// With a null window: appends the message to the calling thread's queue (window null, time of
// timeGetTime) and returns TRUE. A queue holds at most 10000 posted messages, as on Windows;
// beyond that the call fails with ERROR_NOT_ENOUGH_QUOTA. Any other window handle fails with
// ERROR_INVALID_WINDOW_HANDLE: the layer has no windows to post to.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Looks at the calling thread's queue for the first message in [filterMin, filterMax] (both 0:
// every message). `window` must be null (any message) or (HWND)-1 (thread messages, which are all
// there are); another handle fails with ERROR_INVALID_WINDOW_HANDLE. PM_REMOVE takes the message
// out; PM_NOYIELD is accepted and has no effect. Returns TRUE and fills *message when one is
// found, else FALSE (no error set). A null `message` is refused with ERROR_INVALID_PARAMETER.
BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeFlags);

// The common-controls library's initialisation entry point (ordinal 17 of that library on
// Windows). Off Windows there are no controls to register: it does nothing and always succeeds.
void WINAPI InitCommonControls();
// ---- end of posted messages ----
