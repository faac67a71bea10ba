// The millisecond clock and Sleep that the interval timer relies on.
#include "common/TestSupport.h"

namespace {

TEST(Clock, TimeGetTimeNeverGoesBack) {
  DWORD previous = timeGetTime();
  for (int i = 0; i < 100000; ++i) {
    const DWORD now = timeGetTime();
    // Unsigned difference: correct across a wrap of the counter too.
    ASSERT_LT(now - previous, 1000u) << "clock went back or jumped at read " << i;
    previous = now;
  }
}

TEST(Clock, SleepLastsAtLeastAboutItsTime) {
  const DWORD before = timeGetTime();
  Sleep(30);
  const DWORD slept = timeGetTime() - before;
  // The lower bound allows for the clocks' granularity; the upper bound only catches a hang.
  EXPECT_GE(slept, 25u);
  EXPECT_LT(slept, 10000u);
}

TEST(Clock, SleepZeroReturnsAtOnce) {
  const DWORD before = timeGetTime();
  for (int i = 0; i < 1000; ++i) Sleep(0);
  EXPECT_LT(timeGetTime() - before, 10000u);
}

}  // namespace
