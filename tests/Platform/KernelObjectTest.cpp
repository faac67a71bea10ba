/*
 * Checks that null and an arbitrary handle value fail CloseHandle and WaitForSingleObject with
 * ERROR_INVALID_HANDLE, and that the current thread id is neither zero nor all ones and stays the
 * same across calls.
 */
#include <gtest/gtest.h>

#include "Platform/Win32.h"

namespace {

TEST(Handles, BadHandlesFailWithInvalidHandle) {
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), reinterpret_cast<HANDLE>(0x7ff0)}) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(bad, 0));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  }
}

TEST(Threads, CurrentThreadIdIsStableAndValid) {
  const DWORD id = GetCurrentThreadId();
  EXPECT_NE(0u, id);
  EXPECT_NE(0xFFFFFFFFu, id);
  EXPECT_EQ(id, GetCurrentThreadId());
}

}  // namespace
