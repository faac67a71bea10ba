// Fuzz target: an installation-record file's bytes through the layout parser, and the records
// found written back and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "setup/Records/SetupRecord.h"

namespace Layout = Marrowstone::Base::Auxiliary::RecordLayout;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Layout::ParsedFile parsed = Layout::ParseFile(bytes);
  // Never more records than the count says or the size allows.
  if (parsed.m_Records.size() > parsed.m_Count) __builtin_trap();
  if (parsed.m_Records.size() > Layout::RecordsThatFit(size)) __builtin_trap();
  if (parsed.m_WellFormed && size != 0 && Layout::FileSizeFor(parsed.m_Count) != size) {
    __builtin_trap();
  }
  // Whatever was read can be written back, and reads back the same.
  std::string rebuilt;
  if (!Layout::BuildFile(parsed.m_Records, rebuilt)) __builtin_trap();
  const Layout::ParsedFile again = Layout::ParseFile(rebuilt);
  if (!again.m_WellFormed || again.m_Records != parsed.m_Records) __builtin_trap();
  return 0;
}
