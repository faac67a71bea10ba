// Fuzz target: an archive's bytes through the reading code (header, directory walk, index,
// blob bounds, inflation). Nothing may read out of bounds or allocate beyond what the input's
// size allows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Base/File/CPakDirectory.h"
#include "Base/File/CPakIndex.h"
#include "Base/File/CZip.h"

using Marrowstone::Base::File::CPakDirectory;
using Marrowstone::Base::File::CPakIndex;
using Marrowstone::Base::File::CZip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < CPakDirectory::kHeaderSize || size > 0xFFFFFFFFu) return 0;
  uint32_t directorySize = 0;
  if (!CPakDirectory::IsArchiveHeader(data, directorySize) && !CPakDirectory::IsSingleHeader(data, directorySize)) {
    return 0;
  }
  if (directorySize == 0 || directorySize > size - CPakDirectory::kHeaderSize) return 0;
  // Exactly the directory's bytes on the heap, so a read past them is caught.
  std::vector<unsigned char> directory(data + CPakDirectory::kHeaderSize,
                                       data + CPakDirectory::kHeaderSize + directorySize);
  const auto index = CPakIndex::Make(directory.data(), directorySize);
  uint32_t position = 0;
  for (int entries = 0; entries < 64; ++entries) {
    CPakDirectory::Entry entry;
    const auto status = CPakDirectory::Next(directory.data(), directorySize, position, entry);
    if (status == CPakDirectory::Status::End || status == CPakDirectory::Status::Damaged) break;
    if (status != CPakDirectory::Status::Entry) continue;
    CPakIndex::Blob blob;
    const std::string name(entry.name, entry.nameLength);
    index->Find(name, name, blob);
    if (!CPakDirectory::BlobInFile(entry.offset, entry.size, size)) continue;
    std::vector<unsigned char> input(data + entry.offset, data + entry.offset + entry.size);
    CZip zip;
    zip.SetInput(input.data(), entry.size);
    if (zip.Inflate() && zip.GetOutputSize() > 0) {
      volatile unsigned char last = zip.GetOutput()[zip.GetOutputSize() - 1];
      (void)last;
    }
  }
  return 0;
}
