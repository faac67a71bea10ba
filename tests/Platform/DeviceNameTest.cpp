// The DOS device names through the file functions: a device is never moved, replaced or deleted,
// however it is spelt, and the null device takes writes without being truncated or replaced.
// Run where the null device is the test's own (PrivateDevices.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/PrivateDevices.h"
#include "common/TestSupport.h"

namespace {

using TestSupport::CountUnlessError;
using TestSupport::TempDir;

// Each check prints what failed; the result is how many did.
int DeviceNameChecks() {
  int failures = 0;
  TempDir dir;
  const std::string file = dir / "a.txt";
  if (!TestSupport::WriteFileBytes(file, "keep")) return 100;
  const std::string nulNew = dir / "NUL.123.new";  // a writer's temporary name for "NUL"
  const std::string nulHere = dir / "NUL";
  const std::string conHere = dir / "con.txt";
  const std::string moved = dir / "x";
  struct Move {
    const char* what;
    const char* from;
    const char* to;
    DWORD flags;
    DWORD error;
  } moves[] = {
      {"move NUL away", "NUL", moved.c_str(), 0, ERROR_INVALID_PARAMETER},
      {"move nul.txt away (replacing)", "nul.txt", moved.c_str(), MOVEFILE_REPLACE_EXISTING, ERROR_INVALID_PARAMETER},
      {"move a file over NUL", file.c_str(), "NUL", MOVEFILE_REPLACE_EXISTING, ERROR_BAD_DEV_TYPE},
      {"move a file over con.txt", file.c_str(), conHere.c_str(), MOVEFILE_REPLACE_EXISTING, ERROR_BAD_DEV_TYPE},
      {"move NUL.123.new over NUL", nulNew.c_str(), nulHere.c_str(), MOVEFILE_REPLACE_EXISTING,
       ERROR_INVALID_PARAMETER},
  };
  for (const Move& move : moves) {
    SetLastError(0xdeadbeef);
    CountUnlessError(failures, move.what, MoveFileExA(move.from, move.to, move.flags), move.error);
  }
  for (const char* name : {"NUL", "nul.txt", "NUL.123.new"}) {
    SetLastError(0xdeadbeef);
    CountUnlessError(failures, name, DeleteFileA(name), ERROR_INVALID_PARAMETER);
  }
  // Opening NUL to replace it writes into it and leaves it be.
  HANDLE null = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  DWORD written = 0;
  if (null == INVALID_HANDLE_VALUE || !WriteFile(null, "x", 1, &written, nullptr) || written != 1) {
    std::fprintf(stderr, "NUL does not take a write\n");
    ++failures;
  }
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!CopyFileA(file.c_str(), "NUL", FALSE)) {
    std::fprintf(stderr, "copying into NUL failed with %lu\n", static_cast<unsigned long>(GetLastError()));
    ++failures;
  }
  std::string kept;
  if (!TestSupport::ReadFileBytes(file, kept) || kept != "keep") {
    std::fprintf(stderr, "the file moved toward a device is gone or changed\n");
    ++failures;
  }
  return failures;
}

TEST(DeviceNames, AreNeverMovedReplacedOrDeleted) {
  if (!PrivateDevices::Available()) GTEST_SKIP() << "no private /dev here (needs a mount namespace)";
  EXPECT_EQ(0, PrivateDevices::Run(DeviceNameChecks)) << "failed checks (see stderr), "
                                                      << PrivateDevices::kDevicesHarmed << ": /dev harmed";
}

}  // namespace
