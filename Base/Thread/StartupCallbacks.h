// The initialize and finalize lists of the application initializer. They live here, below the
// AppFrame module, because the thread-local manager joins the initialize list when it is created
// and must not include the initializer; the initializer's Register and Run functions use them.
#pragma once

#include "Base/Template/function_callback.h"

namespace Marrowstone::Base::Thread {

// Take ownership of a heap-allocated callback and append it to the initialize (finalize) list.
// A null callback is ignored; after the lists' end at process exit the callback is deleted.
void AppendInitializeCallback(Template::function_callback* callback);
void AppendFinalizeCallback(Template::function_callback* callback);

// Run a list: every callback once, first registered first, then the list is emptied, which
// destroys the callbacks. A callback appended while a list runs is not called by that run.
void RunInitializeCallbacks();
void RunFinalizeCallbacks();

}  // namespace Marrowstone::Base::Thread
