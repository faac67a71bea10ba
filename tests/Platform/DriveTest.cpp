// Drive types and free space: GetDriveTypeA, GetDiskFreeSpaceA, GetDiskFreeSpaceExA.
#include "common/TestSupport.h"

namespace {

using TestSupport::TempDir;

// The drive of the temporary folder, e.g. "C:".
std::string TempDrive() {
  // The temporary path starts with its drive, so its first two bytes, e.g. "C:", name that drive.
  char buffer[MAX_PATH + 1] = {};
  GetTempPathA(sizeof buffer, buffer);
  return std::string(buffer, 2);
}

TEST(Drives, Types) {
  const std::string drive = TempDrive();
  const std::string root = drive + "\\";
  std::string lower = root;
  // The letter offset turns "C" into "c", which tests a root given in lower case.
  lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
  // The roots are given with and without a separator, in both cases, and as null for the current
  // drive. An unmapped letter, the empty string, a UNC share and a bare letter all give
  // DRIVE_NO_ROOT_DIR.
  const struct {
    const char* root;
    UINT type;
  } cases[] = {
      {root.c_str(), DRIVE_FIXED},
      {drive.c_str(), DRIVE_FIXED},
      {lower.c_str(), DRIVE_FIXED},
      {nullptr, DRIVE_FIXED},  // the current folder's drive
      {"Q:\\", DRIVE_NO_ROOT_DIR},
      {"", DRIVE_NO_ROOT_DIR},
      {"\\\\server\\share\\", DRIVE_NO_ROOT_DIR},
      {"C", DRIVE_NO_ROOT_DIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root ? c.root : "(null)");
    EXPECT_EQ(c.type, GetDriveTypeA(c.root));
  }
}

TEST(Drives, FreeSpace) {
  TempDir dir;
  const std::string root = TempDrive() + "\\";
  ULARGE_INTEGER available, total, free;
  SetLastError(0xdeadbeef);
  ASSERT_TRUE(GetDiskFreeSpaceExA(dir.Path().c_str(), &available, &total, &free));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(available.QuadPart, total.QuadPart);
  EXPECT_LE(free.QuadPart, total.QuadPart);
  EXPECT_TRUE(GetDiskFreeSpaceExA(nullptr, &available, nullptr, nullptr));

  DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA(root.c_str(), &sectors, &bytes, &freeClusters, &clusters));
  // Sectors per cluster may vary between volumes, but bytes per sector must be 512.
  EXPECT_EQ(512u, bytes);
  EXPECT_GT(sectors, 0u);
  EXPECT_LE(freeClusters, clusters);
  ULARGE_INTEGER rootTotal;
  ASSERT_TRUE(GetDiskFreeSpaceExA(root.c_str(), nullptr, &rootTotal, nullptr));
  // Clusters describe the same volume, as far as 32-bit counts can.
  if (rootTotal.QuadPart / (static_cast<ULONGLONG>(sectors) * bytes) < 0xFFFFFFFFull) {
    EXPECT_EQ(rootTotal.QuadPart / (static_cast<ULONGLONG>(sectors) * bytes), clusters);
  }
  // Null means the current folder's drive, and the bare "C:" form is accepted too.
  EXPECT_TRUE(GetDiskFreeSpaceA(nullptr, &sectors, &bytes, &freeClusters, &clusters));
  EXPECT_TRUE(GetDiskFreeSpaceA(TempDrive().c_str(), &sectors, &bytes, &freeClusters, &clusters));

  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "file", "x"));
  const struct {
    std::string path;
    DWORD error;
  } cases[] = {
      {dir / "nope", ERROR_FILE_NOT_FOUND},
      {dir / "nope\\x\\", ERROR_PATH_NOT_FOUND},
      {dir / "file", ERROR_DIRECTORY},
      {"Q:\\", ERROR_PATH_NOT_FOUND},
      {"", ERROR_PATH_NOT_FOUND},
  };
  // A file where a folder is expected gives ERROR_DIRECTORY, and a missing folder gives FILE or
  // PATH not found depending on depth.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GetDiskFreeSpaceExA(c.path.c_str(), &available, &total, &free));
    EXPECT_EQ(c.error, GetLastError());
  }
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(GetDiskFreeSpaceA("Q:\\", &sectors, &bytes, &freeClusters, &clusters));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

}  // namespace
