// The mark of a known platform difference: a marked check must fail where the mark applies, and
// the reason given with the mark is printed whichever way the check goes wrong.
#include <gtest/gtest-spi.h>

#include "common/TestSupport.h"

namespace {

using TestSupport::RunsOn;

// The platform this test runs on, and one it does not run on.
Platform::Kind Here() {
  return RunsOn(Platform::Kind::Posix) ? Platform::Kind::Posix
         : RunsOn(Platform::Kind::Wine) ? Platform::Kind::Wine
                                        : Platform::Kind::Windows;
}
Platform::Kind Elsewhere() {
  return Here() == Platform::Kind::Posix ? Platform::Kind::Wine : Platform::Kind::Posix;
}

TEST(KnownDifference, ExactlyOnePlatformIsTheOneRunning) {
  const int running = RunsOn(Platform::Kind::Posix) + RunsOn(Platform::Kind::Windows) +
                      RunsOn(Platform::Kind::Wine);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(RunsOn(Platform::Kind::Posix), Platform::kCurrent == Platform::Kind::Posix);
}

TEST(KnownDifference, MarkedCheckMustFailWhereTheMarkApplies) {
  MS_KNOWN_DIFFERENCE_ON(Here(), 1 + 1 == 3) << "an expected failure here";
  MS_KNOWN_DIFFERENCE_ON(Elsewhere(), 1 + 1 == 2) << "a pass where the mark does not apply";
}

TEST(KnownDifference, ReasonIsPrintedWhicheverWayTheCheckGoesWrong) {
  EXPECT_NONFATAL_FAILURE(MS_KNOWN_DIFFERENCE_ON(Here(), 1 + 1 == 2) << "the marked reason",
                          "the marked reason");
  EXPECT_NONFATAL_FAILURE(MS_KNOWN_DIFFERENCE_ON(Here(), 1 + 1 == 2) << "x", "remove the mark");
  EXPECT_NONFATAL_FAILURE(MS_KNOWN_DIFFERENCE_ON(Elsewhere(), 1 + 1 == 3) << "the other reason",
                          "the other reason");
}

}  // namespace
