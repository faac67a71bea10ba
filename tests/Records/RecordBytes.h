// Record files built byte by byte in the tests, independently of the code under test.
#pragma once

#include <cstdint>
#include <string>

namespace RecordBytes {

// A 32-bit little-endian integer.
inline std::string U32(std::uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A 260-byte text field: the text, then NULs. A text of 260 bytes fills it without a NUL.
inline std::string Field(const std::string& text) {
  std::string out = text.substr(0, 260);
  out.resize(260, '\0');
  return out;
}

// One 1044-byte record.
inline std::string Record(const std::string& name, const std::string& folder,
                          const std::string& check, const std::string& program = "",
                          std::uint32_t flag = 0) {
  return Field(name) + Field(folder) + Field(check) + Field(program) + U32(flag);
}

}  // namespace RecordBytes
