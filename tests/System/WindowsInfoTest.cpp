// The Windows version code and free disk space.
#include <cstring>
#include <string>

#include "common/TestSupport.h"
#include "System/SystemQueries.h"

namespace {

using namespace Marrowstone::Setup;
using TestSupport::TempDir;

// Builds a zeroed record with its size field set, so each case differs only in platform, version
// and service-pack text. The service-pack text is copied with strcpy, so it must fit szCSDVersion.
OSVERSIONINFOA Record(DWORD platform, DWORD major, DWORD minor, const char* servicePack = "") {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  info.dwPlatformId = platform;
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  std::strcpy(info.szCSDVersion, servicePack);
  return info;
}

// Platform ids other than the three named ones (7 and 3 here) give 0. On the windows platform at
// 4.0, only " B" or " C" gives 3: " A", and "B" without the leading space, stay at 2. At 4.10, "
// A" gives 5 but " B" stays 4. NT 5.3, NT 10.0 and windows 5.0 all give 12.
TEST(WindowsVersion, EveryCode) {
  const DWORD s = VER_PLATFORM_WIN32s, w = VER_PLATFORM_WIN32_WINDOWS, n = VER_PLATFORM_WIN32_NT;
  const struct {
    OSVERSIONINFOA info;
    int code;
  } cases[] = {
      {Record(7, 6, 1), 0},          {Record(3, 10, 0), 0},
      {Record(s, 3, 1), 1},          {Record(w, 3, 95), 1},        {Record(w, 4, 3), 1},
      {Record(w, 4, 0), 2},          {Record(w, 4, 0, " A"), 2},   {Record(w, 4, 0, "B"), 2},
      {Record(w, 4, 0, " B"), 3},    {Record(w, 4, 0, " C"), 3},
      {Record(w, 4, 10), 4},         {Record(w, 4, 10, " B"), 4},
      {Record(w, 4, 10, " A"), 5},
      {Record(w, 4, 90), 6},
      {Record(n, 3, 51), 7},         {Record(n, 4, 0), 7},
      {Record(n, 5, 0), 8},
      {Record(n, 5, 1, "Service Pack 3"), 9},
      {Record(n, 5, 2), 10},
      {Record(n, 6, 0), 11},         {Record(n, 6, 1), 11},        {Record(n, 6, 3), 11},
      {Record(n, 5, 3), 12},         {Record(n, 10, 0), 12},       {Record(w, 5, 0), 12},
  };
  // The message spells out the record's fields, because the structure itself cannot be streamed.
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsVersionCodeOf(c.info), c.code)
        << "platform " << c.info.dwPlatformId << ", " << c.info.dwMajorVersion << "."
        << c.info.dwMinorVersion << " \"" << c.info.szCSDVersion << "\"";
  }
}

TEST(WindowsVersion, RunningSystemOffersElevation) {
  // The running system must answer code 11 or higher.
  EXPECT_GE(GetWindowsVersionCode(), 11);
}

// Fakes for the free-space functions, with what they were asked.
struct FakeDisk {
  // The counters, the outcome flag and the last root are shared by every test through these
  // statics. SetUp resets them.
  static inline int exCalls = 0;
  static inline int legacyCalls = 0;
  static inline bool succeed = true;
  static inline std::string root;

  // Fills all three outputs even when it reports failure, so a caller that returns nonzero after a
  // failure would be caught.
  static BOOL WINAPI Ex(LPCSTR path, PULARGE_INTEGER available, PULARGE_INTEGER total,
                        PULARGE_INTEGER free) {
    ++exCalls;
    root = path;
    // Available, total and free differ (5, 8 and 6 GiB), so a wrong field picked by
    // GetDiskFreeBytes shows as a wrong number.
    available->QuadPart = 5ull << 30;
    total->QuadPart = 8ull << 30;
    free->QuadPart = 6ull << 30;
    return succeed ? TRUE : FALSE;
  }
  // Lookups stand in for finding the extended function. One returns nullptr, which makes
  // GetDiskFreeBytes use the old function instead.
  static GetDiskFreeSpaceExFunction LookupEx() { return &Ex; }
  static GetDiskFreeSpaceExFunction LookupNothing() { return nullptr; }
  static BOOL WINAPI Legacy(LPCSTR path, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                            LPDWORD freeClusters, LPDWORD clusters) {
    ++legacyCalls;
    root = path;
    *sectorsPerCluster = 8;
    *bytesPerSector = 512;
    *freeClusters = 2000000;
    *clusters = 3000000;
    return succeed ? TRUE : FALSE;
  }
};

// TearDown restores the default functions, so a fake never reaches a later test such as the one on
// a real volume.
class DiskFree : public testing::Test {
 protected:
  void SetUp() override {
    FakeDisk::exCalls = FakeDisk::legacyCalls = 0;
    FakeDisk::succeed = true;
    FakeDisk::root.clear();
  }
  void TearDown() override { DiskFreeSpaceFunctions() = DefaultDiskFreeSpaceFunctions(); }
};

TEST_F(DiskFree, ExtendedFunctionGivesTheBytesAvailableToTheCaller) {
  DiskFreeSpaceFunctions() = DiskFreeSpaceApi{&FakeDisk::LookupEx, &FakeDisk::Legacy};
  EXPECT_EQ(GetDiskFreeBytes("C:\\"), 5ull << 30);
  EXPECT_EQ(FakeDisk::root, "C:\\");
  EXPECT_EQ(FakeDisk::legacyCalls, 0);
}

// A failing extended call gives 0 at once. The old function is not tried.
TEST_F(DiskFree, FailingExtendedFunctionGivesZeroWithoutFallback) {
  DiskFreeSpaceFunctions() = DiskFreeSpaceApi{&FakeDisk::LookupEx, &FakeDisk::Legacy};
  FakeDisk::succeed = false;
  EXPECT_EQ(GetDiskFreeBytes("C:\\"), 0u);
  EXPECT_EQ(FakeDisk::exCalls, 1);
  EXPECT_EQ(FakeDisk::legacyCalls, 0);
}

TEST_F(DiskFree, OldFunctionMultipliesIn32Bits) {
  DiskFreeSpaceFunctions() = DiskFreeSpaceApi{&FakeDisk::LookupNothing, &FakeDisk::Legacy};
  // 8 x 512 x 2,000,000 = 8,192,000,000, which wraps to 8,192,000,000 - 2^32.
  EXPECT_EQ(GetDiskFreeBytes("D:\\"), 8192000000ull - 4294967296ull);
  EXPECT_EQ(FakeDisk::root, "D:\\");
  // A failing old function also gives 0.
  FakeDisk::succeed = false;
  EXPECT_EQ(GetDiskFreeBytes("D:\\"), 0u);
}

TEST_F(DiskFree, RealVolumeHasFreeSpace) {
  TempDir dir;
  // Uses whatever functions are current, which are the defaults because every TearDown restores
  // them.
  const std::string root = GetDriveRoot(dir.Path());
  ASSERT_FALSE(root.empty()) << dir.Path();
  EXPECT_GT(GetDiskFreeBytes(root), 0u);
}

}  // namespace
