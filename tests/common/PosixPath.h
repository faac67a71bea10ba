// The POSIX path that the native layer maps a Windows path to (native tests only).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Platform/Posix/PathMap.h"

namespace TestSupport {

inline std::string PosixPath(const std::string& windows) {
  std::string posix;
  EXPECT_TRUE(Platform::Posix::ToPosixPath(windows.c_str(), posix)) << windows;
  return posix;
}

}  // namespace TestSupport
