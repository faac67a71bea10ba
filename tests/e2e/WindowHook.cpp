// windowhook.dll: the part of the window driver (WindowDriver.cpp) that runs inside the driven
// program. The driver hooks the program's main thread with the three hook procedures below; the
// system loads this library into the program the first time one of them is called there, and
// from then on a WindowWatch (tests/common/WindowWatch.h) on that thread reads every dialog and
// message box and plays the driver's script against it.
//
// The driver hands over, in the program's environment:
//   MS_WINDOW_DRIVER_SCRIPT      the script file
//   MS_WINDOW_DRIVER_TRANSCRIPT  the transcript file, rewritten after every change (so a killed
//                                program leaves what it showed so far) and at process exit, after
//                                the steps left over are reported
//   MS_WINDOW_DRIVER_READY       a named event, set when the first window waits for the user
//   MS_WINDOW_DRIVER_SHOTS       optional: a folder that receives a picture of each window when
//                                it waits for the user (01.bmp, 02.bmp, ... in transcript order)
//   MS_WINDOW_DRIVER_HOLD        optional: a named event; the first window waits for it to be set
//                                before it is answered (so a test can act while it is shown)
// A script that cannot be read or parsed is reported in the transcript, and every window is then
// refused.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Win32.h"
#include "common/WindowWatch.h"

namespace {

std::unique_ptr<TestSupport::WindowWatch> g_Watch;
DWORD g_Thread = 0;  // the hooked thread; the hooks never run elsewhere
std::string g_TranscriptPath;

std::string Environment(const char* name) {
  char value[MAX_PATH * 2] = "";
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE) && got > 0) {
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return ok;
}

void WriteTranscript() {
  if (!g_Watch || g_TranscriptPath.empty()) return;
  const std::string& text = g_Watch->Session().Transcript();
  HANDLE file = CreateFileA(g_TranscriptPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// A picture of a window as the screen shows it, written as a 24-bit BMP file.
void Capture(HWND window, const std::string& path) {
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT r{};
  if (!GetWindowRect(window, &r)) return;
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return;
  // From the window's own surface (frame included), which holds what was just painted even
  // before it reaches the screen.
  HDC screen = GetWindowDC(window);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const DWORD row = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  std::vector<char> pixels(static_cast<size_t>(row) * static_cast<size_t>(height));
  const int rows = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                             reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  if (rows != height) return;
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, &header, sizeof header, &written, nullptr);
  WriteFile(file, &info, sizeof info, &written, nullptr);
  WriteFile(file, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
  CloseHandle(file);
}

TestSupport::WindowWatch* Watch() {
  if (g_Watch) return GetCurrentThreadId() == g_Thread ? g_Watch.get() : nullptr;
  g_Thread = GetCurrentThreadId();
  g_Watch = std::make_unique<TestSupport::WindowWatch>();
  g_TranscriptPath = Environment("MS_WINDOW_DRIVER_TRANSCRIPT");
  std::string script, error;
  const std::string scriptPath = Environment("MS_WINDOW_DRIVER_SCRIPT");
  if (!ReadFileBytes(scriptPath, script)) {
    g_Watch->Load("dialog 0 fail\n", error);  // refuses the first window, then stops
    g_Watch->Session().Note("! cannot read the script " + scriptPath);
  } else if (!g_Watch->Load(script, error)) {
    g_Watch->Load("dialog 0 fail\n", error);
    g_Watch->Session().Note("! " + error);
  }
  g_Watch->SetOnChange(WriteTranscript);
  const std::string ready = Environment("MS_WINDOW_DRIVER_READY");
  g_Watch->SetOnFirstReady([ready] {
    if (HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, ready.c_str())) {
      SetEvent(event);
      CloseHandle(event);
    }
  });
  const std::string shots = Environment("MS_WINDOW_DRIVER_SHOTS");
  const std::string hold = Environment("MS_WINDOW_DRIVER_HOLD");
  g_Watch->SetOnWaiting([shots, hold, count = 0](HWND window, bool) mutable {
    if (++count == 1 && !hold.empty()) {
      if (HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, hold.c_str())) {
        WaitForSingleObject(event, INFINITE);  // the driver ends it at its time-out
        CloseHandle(event);
      }
    }
    if (shots.empty()) return;
    char name[16];
    std::snprintf(name, sizeof name, "\\%02d.bmp", count);
    Capture(window, shots + name);
  });
  WriteTranscript();
  return g_Watch.get();
}

}  // namespace

extern "C" {

__declspec(dllexport) LRESULT CALLBACK WindowHookCbt(int code, WPARAM wParam, LPARAM lParam) {
  TestSupport::WindowWatch* watch = code >= 0 ? Watch() : nullptr;
  return watch ? watch->OnCbt(code, wParam, lParam) : CallNextHookEx(nullptr, code, wParam, lParam);
}

__declspec(dllexport) LRESULT CALLBACK WindowHookCallWnd(int code, WPARAM wParam, LPARAM lParam) {
  TestSupport::WindowWatch* watch = code >= 0 ? Watch() : nullptr;
  return watch ? watch->OnCallWnd(code, wParam, lParam)
               : CallNextHookEx(nullptr, code, wParam, lParam);
}

__declspec(dllexport) LRESULT CALLBACK WindowHookGetMessage(int code, WPARAM wParam,
                                                             LPARAM lParam) {
  TestSupport::WindowWatch* watch = code >= 0 ? Watch() : nullptr;
  return watch ? watch->OnGetMessage(code, wParam, lParam)
               : CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // At the program's exit: report the steps that were never played.
  if (reason == DLL_PROCESS_DETACH && g_Watch) {
    g_Watch->Session().Finish();
    WriteTranscript();
  }
  return TRUE;
}

}  // extern "C"
