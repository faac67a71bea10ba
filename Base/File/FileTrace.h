// The File module's debug trace: printf-style lines handed to the framework's diagnostic report.
#pragma once

namespace Marrowstone::Base::File {

void FileTrace(const char* format, ...);

}  // namespace Marrowstone::Base::File
