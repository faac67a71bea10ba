// The registry of the framework's running threads.
#pragma once

#include "Base/Thread/IThread.h"

namespace Marrowstone::Base::Thread {

class IThreadManager {
 public:
  // Asks every registered thread to stop and waits until none is left (or only the caller);
  // false when it had already been done.
  virtual bool StopAll() = 0;
  // Waits until no thread is registered.
  virtual void WaitAll() = 0;
  virtual void Register(IThread* thread) = 0;
  virtual void Unregister(IThread* thread) = 0;
  virtual ~IThreadManager() = default;
};

}  // namespace Marrowstone::Base::Thread
