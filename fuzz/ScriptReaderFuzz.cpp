// Fuzz target: a settings file's bytes through the line reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Base/File/CScriptReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFF0u) return 0;
  for (int count : {2, 5}) {
    Marrowstone::Base::File::CScriptReader reader;
    if (!reader.Assign(data, static_cast<uint32_t>(size))) return 0;
    std::string fields[5];
    size_t lines = 0;
    while (reader.ReadFields(fields, count)) {
      if (++lines > size + 1) __builtin_trap();  // every line consumes at least one byte
    }
  }
  return 0;
}
