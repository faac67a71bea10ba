// LoadImageA on good and bad bitmap files, on both targets.
#include <cstdint>
#include <string>

#include "common/TestSupport.h"

namespace {

// Bytes go lowest first. For example, 54 gives the bytes 0x36, 0, 0, 0.
std::string Le32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string Le16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }

// A BMP file of 24 bits per pixel; `pixels` bytes of pixel data follow the headers.
std::string Bmp(int32_t width, int32_t height, size_t pixels) {
  // A 14-byte file header and a 40-byte info header make 54, which is both the pixel offset and
  // the base of the file size. The fields after bit count 24 are compression 0, image size 0 and
  // four zero resolution/palette fields. A positive height means the rows are stored bottom-up.
  return std::string("BM") + Le32(static_cast<uint32_t>(54 + pixels)) + Le32(0) + Le32(54) +
         Le32(40) + Le32(static_cast<uint32_t>(width)) + Le32(static_cast<uint32_t>(height)) +
         Le16(1) + Le16(24) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(0) +
         std::string(pixels, '\x40');
}

// A width and height of 0 with LR_LOADFROMFILE keep the file's own size.
HBITMAP Load(const std::string& path) {
  return static_cast<HBITMAP>(
      LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}

TEST(BitmapTest, GoodFileLoadsWithItsSize) {
  TestSupport::TempDir dir;
  // Each row is padded to 4 bytes. A width of 5 at 3 bytes per pixel is 15 bytes, padded to 16,
  // and 3 rows give 48 bytes.
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "good.bmp", Bmp(5, 3, 16 * 3)));
  HBITMAP bitmap = Load(dir / "good.bmp");
  ASSERT_NE(bitmap, nullptr) << GetLastError();
  BITMAP info{};
  // GetObjectA answers the number of bytes it filled in, so a full BITMAP means the handle is a
  // valid bitmap.
  EXPECT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 5);
  EXPECT_EQ(info.bmHeight, 3);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap)) << "a deleted bitmap is gone";
  EXPECT_EQ(GetObjectA(bitmap, sizeof info, &info), 0);
}

TEST(BitmapTest, MissingFileFailsWithTheFileErrors) {
  TestSupport::TempDir dir;
  // The sentinel shows that the failing load set the error itself, not an earlier call.
  SetLastError(0xdead);
  EXPECT_EQ(Load(dir / "missing.bmp"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  SetLastError(0xdead);
  // Here the folder "no" does not exist, so the error is path-not-found rather than
  // file-not-found.
  EXPECT_EQ(Load(dir / "no\\missing.bmp"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(BitmapTest, EmptyFileFails) {
  TestSupport::TempDir dir;
  ASSERT_TRUE(TestSupport::WriteFileBytes(dir / "empty.bmp", ""));
  SetLastError(0xdead);
  EXPECT_EQ(Load(dir / "empty.bmp"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
}

TEST(BitmapTest, BadFilesFailAndAllocateNothingLarge) {
  const std::string good = Bmp(4, 4, 16 * 4);
  std::string wrongMagic = good;
  wrongMagic[0] = 'X';
  struct Case {
    const char* name;
    std::string bytes;
    // Wine makes a bitmap of a file cut short (reading zeros past its end) or of no width.
    bool wineAccepts;
  } cases[] = {
      {"text", std::string("this is no bitmap at all, just some text for the test\n"), false},
      {"magic", wrongMagic, false},
      {"cut-in-header", good.substr(0, 30), true},
      {"cut-in-pixels", good.substr(0, 54 + 20), true},
      {"huge", Bmp(100000, 100000, 64), false},
      {"zero-width", Bmp(0, 4, 64), true},
  };
  TestSupport::TempDir dir;
  for (const Case& c : cases) {
    ASSERT_TRUE(TestSupport::WriteFileBytes(dir / c.name, c.bytes));
    SetLastError(0xdead);
    HBITMAP bitmap = Load(dir / c.name);
    DWORD error = GetLastError();
    if (c.wineAccepts) {
      MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Wine, bitmap == nullptr) << c.name;
    } else {
      EXPECT_EQ(bitmap, nullptr) << c.name;
    }
    // A bitmap that Wine made is deleted so no case leaks a GDI object.
    if (bitmap) DeleteObject(bitmap);
    // Wine leaves no error of its own for a file it does not take; the layer says why.
    MS_KNOWN_DIFFERENCE_ON(Platform::Kind::Wine, error == ERROR_INVALID_DATA)
        << c.name << ": " << error;
  }
}

TEST(BitmapTest, NullIsNoObject) {
  EXPECT_FALSE(DeleteObject(nullptr));
}

}  // namespace
