// Win32 user-interface subset off Windows: modal dialogs from the program's dialog templates,
// their controls, bitmaps, the program's resources, message boxes, posted messages. Contract
// comments beside each declaration; anything not listed is not there.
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

#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONMASK 0x000000F0u
#define MB_DEFMASK 0x00000F00u
#define MB_MODEMASK 0x00003000u

// Shows a modal message box through the front end and returns the id of the button chosen.
// Button sets: MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE, MB_YESNOCANCEL, MB_YESNO,
// MB_RETRYCANCEL; icons: none, MB_ICONERROR, MB_ICONQUESTION, MB_ICONWARNING,
// MB_ICONINFORMATION; MB_DEFBUTTON1-3, the modality flags, MB_SETFOREGROUND and MB_TOPMOST are
// accepted (the front end shows the default button). A null text or caption is the empty text
// or "エラー" (Windows' default caption) respectively. `owner` is null or a window of this thread,
// which is disabled while the box is up. The close box and Escape answer IDCANCEL where the
// buttons have Cancel (IDOK for MB_OK) and are refused otherwise, as on Windows.
// Returns 0 with the last error set: another button set or icon (ERROR_INVALID_PARAMETER), a bad
// owner (ERROR_INVALID_WINDOW_HANDLE), or a front end that cannot show the box: the console at end
// of input, a script that says "fail", ran out or expected another window (ERROR_CANCELLED).
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- Windows, dialogs and controls (Dialog.cpp, Window.cpp) ----
//
// The layer has no window system. Its dialog manager builds a dialog and its controls from a
// dialog template in the program's own resources (see FindResourceA below), runs the dialog
// procedure as Windows does, and hands the window to a front end that shows it and says what
// the user did. Which front end runs is the layer's own configuration (UiFrontEnd.h):
// the console (people at a terminal) or a script (tests and whole-program runs).
//
// Window handles live in a table of their own. A handle names one window for that window's life
// only: once the window is destroyed its handle is stale, and a stale, null (where a window is
// required) or foreign handle (a kernel object, a made-up value) fails with
// ERROR_INVALID_WINDOW_HANDLE, as on Windows. Windows belong to the thread that made them; the
// functions below may be called from that thread only (another thread's call fails with
// ERROR_INVALID_WINDOW_HANDLE too: the layer does not marshal messages between threads).

// Messages the dialog manager sends and the controls answer.
#define WM_DESTROY 0x0002u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define SC_CLOSE 0xF060u
#define BN_CLICKED 0
#define BM_CLICK 0x00F5u
#define STM_SETIMAGE 0x0172u
#define STM_GETIMAGE 0x0173u
#define BCM_FIRST 0x1600u
#define BCM_SETSHIELD (BCM_FIRST + 0x000Cu)

#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))

// Window styles (the ones templates of the project use, and the ones the layer looks at).
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define DS_SETFONT 0x00000040u
#define DS_MODALFRAME 0x00000080u
#define DS_CENTER 0x00000800u
#define BS_PUSHBUTTON 0x00000000u
#define BS_DEFPUSHBUTTON 0x00000001u
#define BS_CHECKBOX 0x00000002u
#define BS_AUTOCHECKBOX 0x00000003u
#define BS_RADIOBUTTON 0x00000004u
#define BS_GROUPBOX 0x00000007u
#define BS_AUTORADIOBUTTON 0x00000009u
#define BS_TYPEMASK 0x0000000Fu
#define SS_LEFT 0x00000000u
#define SS_CENTER 0x00000001u
#define SS_RIGHT 0x00000002u
#define SS_ICON 0x00000003u
#define SS_BITMAP 0x0000000Eu
#define SS_TYPEMASK 0x0000001Fu
#define ES_LEFT 0x00000000u
#define ES_AUTOHSCROLL 0x00000080u
#define ES_READONLY 0x00000800u

// A dialog procedure: answers non-zero for a message it handled, zero to leave it to the dialog
// manager (for WM_INITDIALOG: zero means "do not set the default focus").
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// A resource named by number instead of by text.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

// Runs a modal dialog made from the template `templateName` (MAKEINTRESOURCEA(id) or a name) in
// the resources of `instance` (null: the program). `parent` is null or a window of this thread,
// which is disabled while the dialog runs. The dialog procedure gets WM_INITDIALOG (wParam: the
// first control with WS_TABSTOP, lParam: `initParam`), then WM_COMMAND for each pressed button
// (wParam: MAKEWPARAM(id, BN_CLICKED), lParam: the button); Escape and the close box send
// WM_CLOSE and, unless the procedure handles it, WM_COMMAND with IDCANCEL (not when a control
// IDCANCEL exists and is disabled); last WM_DESTROY. Pressing a disabled button sends nothing.
// Returns the value the procedure gave EndDialog. An EndDialog during WM_INITDIALOG ends the
// dialog before it is shown.
// Returns -1 with the last error set: a missing template (ERROR_RESOURCE_NAME_NOT_FOUND, or
// ERROR_RESOURCE_TYPE_NOT_FOUND when the program has no dialogs), a template that cannot be read
// (ERROR_INVALID_DATA), a control class the layer lacks (ERROR_CANNOT_FIND_WND_CLASS), a null
// procedure (ERROR_INVALID_PARAMETER), a bad parent (ERROR_INVALID_WINDOW_HANDLE), or a front end
// that cannot show the dialog: the console at end of input, a script that says "fail", ran out
// or expected another window (ERROR_CANCELLED).
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent,
                               DLGPROC dialogProc, LPARAM initParam);

// Makes the modal dialog `dialog` end with `result` once the procedure returns. FALSE with
// ERROR_INVALID_WINDOW_HANDLE when `dialog` is not a live dialog (a control included).
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);

// The control with id `id` of `dialog` (the first one in template order when ids repeat), or
// null: ERROR_INVALID_WINDOW_HANDLE for a bad dialog, ERROR_CONTROL_ID_NOT_FOUND for no control.
HWND WINAPI GetDlgItem(HWND dialog, int id);
// The id of a control (0 for a dialog), or 0 with ERROR_INVALID_WINDOW_HANDLE.
int WINAPI GetDlgCtrlID(HWND window);
// Whether `window` names a live window. Sets no error.
BOOL WINAPI IsWindow(HWND window);

// A dialog's caption or a control's text, as code page 932 bytes (kept unchanged, so a trail byte
// 0x5C stays what it is). A null text is the empty text. FALSE with ERROR_INVALID_WINDOW_HANDLE
// for a bad window.
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
// Copies at most maxCount - 1 bytes of the text and a NUL, never half of a double-byte character,
// and returns the bytes copied (without the NUL). maxCount <= 0 or a null buffer copies nothing
// and returns 0. 0 with ERROR_INVALID_WINDOW_HANDLE for a bad window.
int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int maxCount);
// The length of the text in bytes; 0 with ERROR_INVALID_WINDOW_HANDLE for a bad window.
int WINAPI GetWindowTextLengthA(HWND window);
// SetWindowTextA / GetWindowTextA on GetDlgItem(dialog, id).
BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int maxCount);

// Enables or disables a window; a disabled button cannot be pressed. Returns non-zero when the
// window was disabled before, zero when it was enabled (and zero with
// ERROR_INVALID_WINDOW_HANDLE for a bad window).
BOOL WINAPI EnableWindow(HWND window, BOOL enable);
// FALSE for a disabled or bad window (the latter with ERROR_INVALID_WINDOW_HANDLE).
BOOL WINAPI IsWindowEnabled(HWND window);

// Sends a message and returns the answer. Controls answer:
//   WM_SETTEXT (lParam: text) TRUE; WM_GETTEXT (wParam: size, lParam: buffer) as GetWindowTextA;
//   WM_GETTEXTLENGTH the length.
//   STM_SETIMAGE (wParam IMAGE_BITMAP, lParam: a bitmap or null) to a static control: shows the
//     bitmap and answers the bitmap shown before (the template's bitmap first), which the caller
//     then owns; the control does not own or delete what it is given. Another image type answers
//     0 and changes nothing. STM_GETIMAGE (wParam IMAGE_BITMAP) answers the bitmap shown.
//   BCM_SETSHIELD (lParam: TRUE/FALSE) to a push button: shows or hides the elevation shield,
//     answers 1.
//   BM_CLICK to an enabled button: the button's parent gets its WM_COMMAND; answers 0.
// A dialog passes every message to its procedure and answers 0. Other messages answer 0.
// 0 with ERROR_INVALID_WINDOW_HANDLE for a bad window.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Bitmaps (Bitmap.cpp) ----

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000u
#define LR_LOADFROMFILE 0x00000010u
#define LR_CREATEDIBSECTION 0x00002000u
#define LR_DEFAULTSIZE 0x00000040u

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

// Loads an image. Supported: IMAGE_BITMAP with LR_LOADFROMFILE (`name` is a file path, `instance`
// is ignored) or from the resources of `instance` (null: the program) by id or name; the size
// arguments must be 0 (natural size), and the flags LR_DEFAULTCOLOR, LR_LOADFROMFILE,
// LR_CREATEDIBSECTION. A file is a BMP file: file header "BM", an info header of 12, 40, 108 or
// 124 bytes, 1, 4, 8, 24 or 32 bits per pixel uncompressed (or 16/32 with bit fields), width and
// height that are not 0, the pixels inside the file. The headers are checked against the file's
// size before anything is allocated, and an image of more than 0x10000000 bytes of pixels is
// refused, so a lying header allocates nothing. Returns the bitmap (kept in the layer's table of
// drawing objects) or null with: ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND (and the other
// errors of opening a file) for a file that cannot be opened, ERROR_INVALID_DATA for one that is
// empty, truncated, not a BMP or too large, ERROR_NOT_ENOUGH_MEMORY when the pixels cannot be
// allocated, ERROR_RESOURCE_NAME_NOT_FOUND / ERROR_RESOURCE_TYPE_NOT_FOUND for a missing resource,
// ERROR_CALL_NOT_IMPLEMENTED for an icon, a cursor, a size other than 0 or another flag, and
// ERROR_INVALID_PARAMETER for a null name or another type.
HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);

// Deletes a bitmap of LoadImageA. A static control still showing it keeps showing nothing.
// FALSE for null or an unknown or already deleted object (no last error is set, as on Windows).
BOOL WINAPI DeleteObject(HGDIOBJ object);

// Fills a BITMAP for a bitmap (bmBits null) and returns sizeof(BITMAP); with a null `buffer`
// returns the size needed. 0 for an unknown object or a buffer too small for a BITMAP.
int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer);

// ---- Resources of the program (Resource.cpp) ----
//
// The program's resources are the compiled resource scripts linked into it (Resources.h:
// ResourceImage), the very bytes the Windows build links. `module` must be null or
// GetModuleHandleA(nullptr); other modules have no resources here (ERROR_RESOURCE_DATA_NOT_FOUND).

#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_VERSION MAKEINTRESOURCEA(16)
#define RT_MANIFEST MAKEINTRESOURCEA(24)
typedef struct HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;

// Finds a resource by name and type (each MAKEINTRESOURCEA(id) or a text, compared without
// regard to ASCII letter case, or "#123" for id 123), in any language. Null with
// ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND when there is none.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// The resource's data (never moved or freed); null for a null resource.
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL data);
// The size of the data in bytes; 0 for a null resource.
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);

// ---- Message boxes (MessageBox.cpp) ----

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
