// Helpers of the tests of the layer's kept listings and remembered marks.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Posix/FolderNames.h"
#include "Platform/Posix/PathMap.h"
#include "common/PosixPath.h"
#include "common/TestSupport.h"

namespace LayerTest {

inline std::string Posix(const std::string& windows) { return TestSupport::PosixPath(windows); }

inline int64_t Nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// Lets the layer keep what it reads of `paths` (folders' listings, files' marks) at once, while
// it lives. Time stamps are coarse, so something may be kept only when a later change is sure to
// get a newer stamp: this first waits for the file system to stamp a change of its own (to
// `probe`, a scratch file) later than the paths' times (within a tick of its clock), then moves
// the layer's settling clock past the settling time. The clock goes back at the end, so that
// what the test changes afterwards is read anew, as it would be.
class SettledNow {
 public:
  SettledNow(const std::vector<std::string>& paths, const std::string& probe) {
    int64_t latest = 0;
    for (const std::string& path : paths) {
      struct stat st;
      EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
      latest = std::max({latest, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)});
    }
    std::ofstream(probe) << "x";
    for (;;) {
      struct stat st;
      const bool stamped = utimensat(AT_FDCWD, probe.c_str(), nullptr, 0) == 0 && stat(probe.c_str(), &st) == 0;
      EXPECT_TRUE(stamped) << probe;
      if (!stamped || Nanoseconds(st.st_ctim) > latest) break;
    }
    Platform::Posix::SetSettleClockOffsetForTesting(int64_t{3} * 1000000000);
  }
  ~SettledNow() { Platform::Posix::SetSettleClockOffsetForTesting(0); }
  SettledNow(const SettledNow&) = delete;
  SettledNow& operator=(const SettledNow&) = delete;
};

}  // namespace LayerTest
