// The framework's thread interface.
#pragma once

#include "Platform/Win32.h"

namespace Marrowstone::Base::Thread {

class IThread {
 public:
  // The body run on the thread.
  virtual void ThreadProc() = 0;
  // Starts the thread with a Win32 priority level (0 keeps the default); true when it started.
  virtual bool Start(int priority) = 0;
  // Asks the thread to stop and, from another thread, waits until it has ended.
  virtual void Stop() = 0;
  // Asks the thread to stop without waiting.
  virtual void RequestStop() = 0;
  // Previous suspend counts as the system gives them (0xFFFFFFFF on failure).
  virtual DWORD Suspend() = 0;
  virtual DWORD Resume() = 0;
  // False once a stop was requested (or the body returned).
  virtual bool IsRunning() = 0;
  virtual int GetPriority() = 0;
  virtual bool SetPriority(int priority) = 0;
  virtual DWORD GetThreadId() = 0;
  // Called by the body: pauses up to `milliseconds`, ending early when a stop is requested.
  virtual void WaitForStop(DWORD milliseconds) = 0;
  virtual ~IThread() = default;
};

}  // namespace Marrowstone::Base::Thread
