// Posted messages for the calling thread's queue, and the common-controls start-up, on POSIX.
#include <deque>

#include "Platform/Posix/Win32Time.h"
#include "Platform/Posix/Win32Ui.h"

namespace {

// Windows caps each thread's queue of posted messages at 10000 by default.
constexpr size_t kPostedMessageLimit = 10000;

// The calling thread's queue; it goes with the thread.
std::deque<MSG>& ThreadQueue() {
  thread_local std::deque<MSG> queue;
  return queue;
}

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

bool InFilter(UINT message, UINT filterMin, UINT filterMax) {
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

}  // namespace

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::deque<MSG>& queue = ThreadQueue();
  if (queue.size() >= kPostedMessageLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  MSG posted{};
  posted.hwnd = nullptr;
  posted.message = message;
  posted.wParam = wParam;
  posted.lParam = lParam;
  posted.time = timeGetTime();
  queue.push_back(posted);
  return TRUE;
}

BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeFlags) {
  if (message == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (window != nullptr && window != kThreadMessagesOnly) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::deque<MSG>& queue = ThreadQueue();
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (!InFilter(it->message, filterMin, filterMax)) continue;
    *message = *it;
    if (removeFlags & PM_REMOVE) queue.erase(it);
    return TRUE;
  }
  return FALSE;
}

void WINAPI InitCommonControls() {}
