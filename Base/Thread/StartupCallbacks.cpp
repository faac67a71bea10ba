#include "Base/Thread/StartupCallbacks.h"

#include <list>

#include "Base/Template/function_callback_obj.h"
#include "Base/Thread/CCriticalLock.h"
#include "Base/Thread/CCriticalSection.h"
#include "Base/Thread/CSingleton.h"

namespace Marrowstone::Base::Thread {

namespace {

using Callbacks = std::list<Template::function_callback_obj<void>>;

// The two lists. Each entry is the only handle of its callback, so dropping the entry destroys
// the callback; whatever is left is destroyed with the registry at process exit.
class CallbackRegistry {
 public:
  void Append(Callbacks CallbackRegistry::*list, Template::function_callback* callback) {
    if (!callback) return;
    Template::function_callback_obj<void> entry(callback);
    CCriticalLock lock(&m_Lock);
    (this->*list).push_back(entry);
  }

  void Run(Callbacks CallbackRegistry::*list) {
    Callbacks running;
    {
      CCriticalLock lock(&m_Lock);
      running.swap(this->*list);
    }
    for (const auto& entry : running) entry();
  }

  Callbacks m_Initialize;
  Callbacks m_Finalize;

 private:
  friend class CSingleton<CallbackRegistry>;
  CallbackRegistry() = default;

  CCriticalSection m_Lock;
};

CallbackRegistry* Registry() { return CSingleton<CallbackRegistry>::GetInstance(); }

void Append(Callbacks CallbackRegistry::*list, Template::function_callback* callback) {
  if (CallbackRegistry* registry = Registry()) {
    registry->Append(list, callback);
  } else {
    delete callback;  // after the registry's end at exit: it would never run
  }
}

}  // namespace

void AppendInitializeCallback(Template::function_callback* callback) {
  Append(&CallbackRegistry::m_Initialize, callback);
}

void AppendFinalizeCallback(Template::function_callback* callback) {
  Append(&CallbackRegistry::m_Finalize, callback);
}

void RunInitializeCallbacks() {
  if (CallbackRegistry* registry = Registry()) registry->Run(&CallbackRegistry::m_Initialize);
}

void RunFinalizeCallbacks() {
  if (CallbackRegistry* registry = Registry()) registry->Run(&CallbackRegistry::m_Finalize);
}

}  // namespace Marrowstone::Base::Thread
