// An event that threads set, reset and wait for.
#pragma once

#include "Platform/Win32.h"

namespace Marrowstone::Base::Thread {

class IEvent {
 public:
  virtual void Set() = 0;
  virtual void Reset() = 0;
  // WaitForSingleObject's result: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED.
  virtual DWORD Wait(DWORD milliseconds) = 0;
  // Which of Set and Reset was called last.
  virtual bool IsSet() = 0;
  virtual ~IEvent() = default;
  virtual HANDLE GetHandle() = 0;
};

}  // namespace Marrowstone::Base::Thread
