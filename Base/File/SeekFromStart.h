// Moving to an absolute position below 4 GiB through a Seek that takes a signed 32-bit distance
// (IFile's, CFileWin32's): a position of 2 GiB and more is reached in two steps.
#pragma once

#include <cstdint>

namespace Marrowstone::Base::File {

// `File` has bool Seek(int32_t distance, origin) with 0 = from the start, 1 = from the current
// position (IFile's origins, and FILE_BEGIN / FILE_CURRENT). False when a step fails.
template <class File>
bool SeekFromStart(File& file, uint32_t offset) {
  constexpr uint32_t kLongestStep = 0x7FFFFFFFu;
  if (!file.Seek(static_cast<int32_t>(offset > kLongestStep ? kLongestStep : offset), 0)) return false;
  return offset <= kLongestStep || file.Seek(static_cast<int32_t>(offset - kLongestStep), 1);
}

}  // namespace Marrowstone::Base::File
