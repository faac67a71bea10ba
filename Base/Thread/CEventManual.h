// An unnamed manual-reset event: once set it releases every wait until it is reset.
#pragma once

#include "Base/Thread/CEvent.h"

namespace Marrowstone::Base::Thread {

class CEventManual : public CEvent {
 public:
  CEventManual();
  ~CEventManual() override;

  // Closes the event it has and creates a new, non-signalled manual-reset one.
  HANDLE Create() override;
};

}  // namespace Marrowstone::Base::Thread
