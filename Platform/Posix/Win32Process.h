// Win32 processes off Windows: CreateProcessA with the Windows command-line rules,
// GetExitCodeProcess, TerminateProcess, and the shell's ShellExecuteA/ShellExecuteExA.
//
// CreateProcessA
//   Program: applicationName when given (a Windows path, used as it is); otherwise the first
//   token of the command line: up to the closing quote when quoted; unquoted, the shortest
//   prefix ending before a blank that names a file, tried left to right as Windows does
//   ("C:\Program Files\x.exe a" tries "C:\Program", then "C:\Program Files\x.exe"). Each try
//   appends ".exe" first when the name has no extension, then the name as it is (POSIX programs
//   have none). A name without a folder is looked for in the program's folder, the current
//   folder and PATH. The program is mapped to its POSIX path.
//   Arguments: the child's argv is the whole command line split by the C run-time's rules, so it
//   sees what a Windows child sees: argv[0] is the first token (quotes group blanks and are
//   dropped); then blanks separate outside quotes, 2n backslashes before a quote give n and the
//   quote delimits, 2n+1 give n and a literal quote, "" inside quotes is a literal quote, other
//   backslashes are plain, an unclosed quote runs to the end. Double-byte characters are never
//   split (a trail byte 0x5C is no backslash). The bytes are passed on unchanged (code page 932).
//   Folder: currentDirectory mapped to its POSIX path; null keeps the caller's current folder.
//   Environment: null inherits ours; otherwise a block "A=1\0B=2\0\0".
//   Creation flags: 0, CREATE_NEW_CONSOLE and CREATE_NO_WINDOW (which change nothing here);
//   any other flag (CREATE_SUSPENDED among them) fails with ERROR_INVALID_PARAMETER.
//   inheritHandles FALSE closes every descriptor but 0-2 in the child. The startup record is
//   required but its fields are not used. Process and thread attributes are ignored.
//   Errors: no program found ERROR_FILE_NOT_FOUND (also for an empty command line); a file that
//   is no runnable program ERROR_BAD_EXE_FORMAT; a folder that does not exist ERROR_DIRECTORY;
//   a missing command line and application name, startup record or information record
//   ERROR_INVALID_PARAMETER. A failed start returns FALSE: no process ever exits with 127
//   for it.
//   Result: hProcess is a kernel object that becomes signalled when the process ends (any number
//   of waiters); hThread is one more handle that is signalled at the same time; both ids are the
//   POSIX process id.
// GetExitCodeProcess: STILL_ACTIVE (259) while the process runs, then its exit status (0-255);
//   a process ended by a signal gives 128 + the signal number, one ended by TerminateProcess the
//   code given there. A handle that is no process fails with ERROR_INVALID_HANDLE.
// TerminateProcess: kills the process (SIGKILL) and records the exit code; on a process that
//   has already ended it succeeds and changes nothing.
//
// ShellExecuteA / ShellExecuteExA
//   Verbs: null, "", "open", "runas" (which runs without elevation: off Windows there is
//   none) and "edit" (a regular file, program or not, is handed to the desktop's opener as a
//   document; a folder fails with SE_ERR_NOASSOC); any other verb fails with SE_ERR_NOASSOC /
//   ERROR_NO_ASSOCIATION.
//   A relative file is taken in the given folder (else the current one); a bare program name is
//   also looked for as CreateProcessA looks. A regular file that may be executed is started
//   directly with the parameters split as its C run-time would split "file" parameters; anything
//   else (a document, a folder) is handed to the desktop's opener (xdg-open on PATH), and fails
//   with SE_ERR_NOASSOC / ERROR_NO_ASSOCIATION when there is none.
//   A missing file gives SE_ERR_FNF with ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when its
//   folder is missing too; a folder argument that is no folder gives SE_ERR_PNF /
//   ERROR_DIRECTORY. ShellExecuteA returns 33 on success.
//   ShellExecuteExA: cbSize must be sizeof(SHELLEXECUTEINFOA) and fMask only
//   SEE_MASK_NOCLOSEPROCESS, SEE_MASK_FLAG_DDEWAIT and SEE_MASK_FLAG_NO_UI, else FALSE with
//   ERROR_INVALID_PARAMETER. hInstApp receives the ShellExecuteA result; with
//   SEE_MASK_NOCLOSEPROCESS hProcess is the started process (the opener's for documents), which
//   the caller waits for and closes. The owner window and nShow are not used.
#pragma once

#include "Platform/Posix/Win32Base.h"

#define STILL_ACTIVE 259u
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOW 5
#define CREATE_SUSPENDED 0x00000004u
#define CREATE_NEW_CONSOLE 0x00000010u
#define CREATE_NO_WINDOW 0x08000000u

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                           LPSECURITY_ATTRIBUTES processAttributes,
                           LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                           DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                           LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation);
// The program's own command line, in code page 932 as a Windows program of that ANSI code page
// gets it. The arguments arrive in the locale's encoding (LC_CTYPE of the environment; the C
// locale counts as UTF-8) and are converted on first use; an argument that is not text of that
// encoding but reads as code page 932 (as CreateProcessA passes its bytes on) is taken as it is.
// An argument that is neither, or holds a character that code page 932 lacks, ends the program
// at that first use with one line on stderr naming the argument and exit code 2, rather than
// reaching the program with a character replaced by '?' (a wildcard to many programs).
// GetCommandLineA: the program path and the arguments, each quoted as the C run-time splits
//   them back.
// __argc / __argv: the same arguments split, as the Windows C run-time offers them.
LPSTR WINAPI GetCommandLineA(void);
int* __p___argc(void);
char*** __p___argv(void);
#define __argc (*__p___argc())
#define __argv (*__p___argv())

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL WINAPI TerminateProcess(HANDLE process, UINT exitCode);

// Shell.
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_DDEWAIT 0x00000100u
#define SEE_MASK_NOASYNC 0x00000100u
#define SEE_MASK_FLAG_NO_UI 0x00000400u
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

typedef struct _SHELLEXECUTEINFOA {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpFile;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFOA, *LPSHELLEXECUTEINFOA;

HINSTANCE WINAPI ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                               LPCSTR directory, INT showCommand);
BOOL WINAPI ShellExecuteExA(SHELLEXECUTEINFOA* info);
