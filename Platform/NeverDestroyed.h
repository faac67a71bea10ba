// A process-wide object made on first use in static storage and never destroyed, for tables that
// static destructors and exiting threads still use. It takes no heap block, so making it cannot
// fail for want of memory (the global operator new answers null then). Usable from every layer.
#pragma once

#include <new>

namespace Marrowstone {

template <class T>
T& NeverDestroyed() {
  alignas(T) static unsigned char storage[sizeof(T)];
  static T* const object = new (static_cast<void*>(storage)) T;
  return *object;
}

}  // namespace Marrowstone
