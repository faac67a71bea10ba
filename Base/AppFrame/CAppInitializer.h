// The application initializer: brings the framework up and down. Process-wide beside it: the
// callback registry with the initialize list and the finalize list.
#pragma once

#include "Base/Template/function_callback.h"

namespace Marrowstone::Base::AppFrame {

class CAppInitializer {
 public:
  // Take ownership of a heap-allocated callback and append it to the initialize (finalize) list.
  // A null callback is ignored. The registry is created by the first call.
  static void RegisterInitializeCallback(Template::function_callback* callback);
  static void RegisterFinalizeCallback(Template::function_callback* callback);

  // Run a list: every callback once, first registered first, then the list is emptied, which
  // destroys the callbacks. A callback registered while a list runs is not called by that run.
  // The initializer's construction runs the initialize list and its destruction the finalize
  // list.
  static void RunInitializeCallbacks();
  static void RunFinalizeCallbacks();
};

}  // namespace Marrowstone::Base::AppFrame
