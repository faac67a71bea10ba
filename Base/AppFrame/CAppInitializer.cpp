#include "Base/AppFrame/CAppInitializer.h"

#include <list>

#include "Base/Template/function_callback_obj.h"
#include "Base/Thread/CCriticalLock.h"
#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/CSingleton.h"

namespace Marrowstone::Base::AppFrame {

namespace {

using Callbacks = std::list<Template::function_callback_obj<void>>;

// The two lists. Each entry is the only handle of its callback, so dropping the entry destroys
// the callback; whatever is left is destroyed with the registry at process exit.
class CallbackRegistry {
 public:
  void Append(Callbacks CallbackRegistry::*list, Template::function_callback* callback) {
    if (!callback) return;
    Template::function_callback_obj<void> entry(callback);
    Thread::CCriticalLock lock(&m_Lock);
    (this->*list).push_back(entry);
  }

  void Run(Callbacks CallbackRegistry::*list) {
    Callbacks running;
    {
      Thread::CCriticalLock lock(&m_Lock);
      running.swap(this->*list);
    }
    for (const auto& entry : running) entry();
  }

  Callbacks m_Initialize;
  Callbacks m_Finalize;

 private:
  friend class Thread::CSingleton<CallbackRegistry>;
  CallbackRegistry() = default;

  Thread::CCriticalSection m_Lock;
};

CallbackRegistry* Registry() { return Thread::CSingleton<CallbackRegistry>::GetInstance(); }

}  // namespace

void CAppInitializer::RegisterInitializeCallback(Template::function_callback* callback) {
  CallbackRegistry* registry = Registry();
  if (registry) {
    registry->Append(&CallbackRegistry::m_Initialize, callback);
  } else {
    delete callback;  // after the registry's end at exit: it would never run
  }
}

void CAppInitializer::RegisterFinalizeCallback(Template::function_callback* callback) {
  CallbackRegistry* registry = Registry();
  if (registry) {
    registry->Append(&CallbackRegistry::m_Finalize, callback);
  } else {
    delete callback;
  }
}

void CAppInitializer::RunInitializeCallbacks() {
  if (CallbackRegistry* registry = Registry()) registry->Run(&CallbackRegistry::m_Initialize);
}

void CAppInitializer::RunFinalizeCallbacks() {
  if (CallbackRegistry* registry = Registry()) registry->Run(&CallbackRegistry::m_Finalize);
}

}  // namespace Marrowstone::Base::AppFrame
