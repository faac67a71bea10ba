// A named mutex shared by the processes of the user, whose creation tells whether the name was
// already taken.
#pragma once

#include "Platform/Win32.h"

namespace Marrowstone::Base::Thread {

class CMutex {
 public:
  CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  // Closes the handle it has, then creates the mutex `name` asking to own it:
  //   1: created, owned by the calling thread;
  //   2: the name already existed (here or in another process); a handle is held, not owned;
  //   0: creation failed; no handle.
  virtual int Create(const char* name);
  // WaitForSingleObject on the mutex; 0 when there is no handle.
  virtual DWORD Wait(DWORD milliseconds);
  // Releases (which simply fails when not owned) and closes the handle.
  virtual void Close();
  virtual ~CMutex();

 private:
  HANDLE m_hMutex;
};

}  // namespace Marrowstone::Base::Thread
