/*
 * StateText copies a whole text into its fixed buffer or none of it, and TheSetupState hands out
 * one function-local instance shared by the flow.
 */
#include "setup/SetupState.h"

#include <cstring>

namespace Marrowstone::Setup {

bool StateText::Assign(const std::string& text) {
  if (text.size() > kMaxLength || text.find('\0') != std::string::npos) {
    m_Bytes[0] = '\0';
    m_Length = 0;
    return false;
  }
  std::memcpy(m_Bytes, text.data(), text.size());
  // Terminated so c_str() stays a C string.
  m_Bytes[text.size()] = '\0';
  m_Length = text.size();
  return true;
}

bool StateText::Assign(const char* text) { return Assign(std::string(text ? text : "")); }

SetupState& TheSetupState() {
  static SetupState state;
  return state;
}

}  // namespace Marrowstone::Setup
