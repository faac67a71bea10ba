#include "Base/File/FileTrace.h"

#include <cstdarg>

namespace Marrowstone::Base::File {

// Interim: the diagnostic report is not merged yet, and its output is off in this system.
void FileTrace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_end(args);
}

}  // namespace Marrowstone::Base::File
