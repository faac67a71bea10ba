// Bitmaps off Windows: BMP files and bitmap resources read into device-independent bits, kept in
// a table of drawing objects.
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Bytes.h"
#include "Platform/Posix/UiWindow.h"
#include "Platform/Posix/Win32File.h"
#include "Platform/Posix/Win32FileSystem.h"

namespace Platform::Posix {

namespace {

using Marrowstone::Bytes::LoadLe32;
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// More pixel bytes than this are refused whatever the file claims (256 MiB: a 8192 x 8192 image
// at 32 bits is 256 MiB).
constexpr uint64_t kMaxPixelBytes = 0x10000000;
// A BMP file's fixed header: 'B' and 'M' at offsets 0 and 1, and the pixels' offset at 10, as
// FromFile reads them; the info header starts right after it.
constexpr size_t kFileHeader = 14;
// The largest header block read before the pixels: file header, info header, bit masks, palette.
constexpr size_t kMaxHeaders = kFileHeader + 124 + 12 + 256 * 4;

struct Bitmap {
  LONG width = 0, height = 0;  // height as stored (negative: top-down)
  WORD bitsPerPixel = 0;
  // Copied byte for byte from the source, so its length is Layout::infoBytes.
  std::vector<unsigned char> info;    // info header, masks and palette
  std::vector<unsigned char> pixels;
};

// The layout of a device-independent bitmap, checked against the bytes available.
struct Layout {
  LONG width = 0, height = 0;
  WORD bits = 0;
  size_t infoBytes = 0;    // header + masks + palette
  uint64_t pixelBytes = 0;
};

// Reads the info header at `p` (`size` bytes available of header and what follows it).
bool ReadLayout(const unsigned char* p, size_t size, Layout& out) {
  // Twelve bytes is the smallest header, and the core layout reads nothing past it; the longer
  // layouts check their own size below.
  if (size < 12) return false;
  uint32_t headerSize = LoadLe32(p);
  uint32_t compression = 0, colorsUsed = 0;
  size_t entryBytes = 4, masks = 0;
  // The core layout has 16-bit width and height, so the height is never negative (never top-down),
  // and its palette entries are 3 bytes instead of 4.
  if (headerSize == 12) {
    out.width = Le16(p + 4);
    out.height = Le16(p + 6);
    if (Le16(p + 8) != 1) return false;
    out.bits = Le16(p + 10);
    entryBytes = 3;
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
             headerSize == 124) {
    if (size < headerSize) return false;
    out.width = static_cast<LONG>(LoadLe32(p + 4));
    out.height = static_cast<LONG>(LoadLe32(p + 8));
    if (Le16(p + 12) != 1) return false;
    out.bits = Le16(p + 14);
    compression = LoadLe32(p + 16);
    colorsUsed = LoadLe32(p + 32);
    // The longer headers (52 bytes and up) contain the three masks themselves, so only the 40-byte
    // header adds 12 bytes after it.
    if (compression == 3 && headerSize == 40) masks = 12;  // BI_BITFIELDS masks follow
  } else {
    return false;
  }
  const WORD b = out.bits;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return false;
  // Only uncompressed pixels, or bit-field masks at 16 or 32 bits, are accepted; anything else
  // would need decoding.
  if (compression != 0 && !(compression == 3 && (b == 16 || b == 32))) return false;
  // INT32_MIN is refused because negating it below would overflow.
  if (out.width <= 0 || out.height == 0 || out.height == INT32_MIN) return false;
  uint64_t colors = 0;
  // A palette is required here. For example, at 4 bits the limit is 16 entries, a colorsUsed of 0
  // means 16, and 20 is refused.
  if (b <= 8) {
    uint64_t most = uint64_t{1} << b;
    colors = colorsUsed ? colorsUsed : most;
    if (colors > most) return false;
  } else if (colorsUsed > 256) {
    return false;
  } else {
    colors = colorsUsed;
  }
  // For example, a 40-byte header at 8 bits with colorsUsed 0 gives 40 + 0 + 256 * 4 = 1064 bytes.
  out.infoBytes = headerSize + masks + static_cast<size_t>(colors) * entryBytes;
  if (out.infoBytes > size) return false;
  uint64_t rows = static_cast<uint64_t>(out.height < 0 ? -static_cast<int64_t>(out.height)
                                                       : out.height);
  // Each row is padded to a multiple of 4 bytes. For example, width 3 at 24 bits gives (72 + 31) /
  // 32 * 4 = 12 bytes. The 64-bit arithmetic cannot overflow for any LONG width.
  uint64_t stride = (static_cast<uint64_t>(out.width) * b + 31) / 32 * 4;
  out.pixelBytes = stride * rows;
  return out.pixelBytes <= kMaxPixelBytes;
}

// Slot i holds a bitmap or null. free lists the emptied slots for reuse, and uniq[i] counts the
// handles slot i has issued. The mutex guards all three.
struct Objects {
  std::mutex lock;
  std::vector<std::shared_ptr<Bitmap>> slots;
  std::vector<size_t> free;
  std::vector<uint16_t> uniq;
};
Objects& TheObjects() {
  // Never deleted, so lookups and DeleteObject calls made during static destruction still find the
  // table.
  static Objects* objects = new Objects;
  return *objects;
}

// Bitmap handles: (uniquifier << 16) | 0x4000 | slot, so a deleted bitmap's handle never names
// the next bitmap of its slot, and window or kernel handles are never taken for bitmaps.
HBITMAP AddBitmap(std::shared_ptr<Bitmap> bitmap) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  size_t slot;
  if (!o.free.empty()) {
    slot = o.free.back();
    o.free.pop_back();
  } else {
    // A slot must fit in the 14 bits that SlotOf masks with 0x3FFF. When all are taken, the caller
    // gets null.
    if (o.slots.size() >= 0x3FFF) return nullptr;
    slot = o.slots.size();
    o.slots.emplace_back();
    o.uniq.push_back(0);
  }
  // The uniquifier skips 0 when it wraps from 0xFFFF, so the high half of a handle is never 0. For
  // example, the first bitmap in slot 0 gets uniq 1 and handle 0x14000.
  o.uniq[slot] = static_cast<uint16_t>(o.uniq[slot] == 0xFFFF ? 1 : o.uniq[slot] + 1);
  o.slots[slot] = std::move(bitmap);
  return reinterpret_cast<HBITMAP>(uintptr_t{o.uniq[slot]} << 16 | 0x4000 | slot);
}

bool SlotOf(HGDIOBJ object, size_t& slot) {
  uintptr_t v = reinterpret_cast<uintptr_t>(object);
  // The caller holds o.lock. Bits 14 and 15 must read 01, nothing may lie above 32 bits, and the
  // uniquifier must be nonzero. For example, 0x14000 gives slot 0 with uniq 1, which must still
  // match and name an occupied slot.
  if ((v & 0xC000) != 0x4000 || v >> 32 != 0 || (v >> 16) == 0) return false;
  slot = v & 0x3FFF;
  Objects& o = TheObjects();
  return slot < o.slots.size() && o.slots[slot] && o.uniq[slot] == (v >> 16);
}

// Returns a shared owner, so the bitmap stays usable even if another thread deletes its handle
// meanwhile.
std::shared_ptr<Bitmap> FindBitmap(HGDIOBJ object) {
  Objects& o = TheObjects();
  std::lock_guard<std::mutex> guard(o.lock);
  size_t slot;
  return SlotOf(object, slot) ? o.slots[slot] : nullptr;
}

// A bitmap from a device-independent bitmap in memory (a bitmap resource).
HANDLE FromMemory(const unsigned char* data, size_t size) {
  Layout layout;
  // Resource data has no file header, so the info header starts at data. ReadLayout guarantees
  // infoBytes <= size, so the subtraction cannot wrap.
  if (!ReadLayout(data, size, layout) || layout.pixelBytes > size - layout.infoBytes) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = layout.width;
  bitmap->height = layout.height;
  bitmap->bitsPerPixel = layout.bits;
  bitmap->info.assign(data, data + layout.infoBytes);
  bitmap->pixels.assign(data + layout.infoBytes, data + layout.infoBytes + layout.pixelBytes);
  HBITMAP handle = AddBitmap(std::move(bitmap));
  if (!handle) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

bool ReadAt(HANDLE file, uint64_t offset, void* buffer, size_t size) {
  // Splits the 64-bit offset into the two halves SetFilePointer takes. Its result 0xFFFFFFFF is
  // also a valid low half, so it counts as failure only together with the last error.
  LONG high = static_cast<LONG>(offset >> 32);
  if (SetFilePointer(file, static_cast<LONG>(offset), &high, FILE_BEGIN) == 0xFFFFFFFFu &&
      GetLastError() != NO_ERROR) {
    return false;
  }
  DWORD got = 0;
  // A short read is a failure, so a truncated file never leaves a partly filled buffer.
  return ReadFile(file, buffer, static_cast<DWORD>(size), &got, nullptr) && got == size;
}

// A bitmap from a BMP file. Everything the headers claim is checked against the file's size
// before the pixels are allocated.
HANDLE FromFile(LPCSTR path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  // Closes the file on every return path below.
  std::unique_ptr<void, BOOL (*)(HANDLE)> closer(file, CloseHandle);
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  uint64_t fileSize = uint64_t{high} << 32 | low;
  if (fileSize == 0) {
    SetLastError(ERROR_FILE_INVALID);  // as mapping an empty file fails on Windows
    return nullptr;
  }
  unsigned char head[kMaxHeaders];
  // Reads at most kMaxHeaders bytes, fewer for a small file; ReadLayout then checks each claim
  // against what was actually read.
  size_t headSize = fileSize < sizeof head ? static_cast<size_t>(fileSize) : sizeof head;
  if (!ReadAt(file, 0, head, headSize)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  Layout layout;
  if (headSize < kFileHeader + 12 || head[0] != 'B' || head[1] != 'M' ||
      !ReadLayout(head + kFileHeader, headSize - kFileHeader, layout)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  uint64_t offBits = LoadLe32(head + 10);
  // The pixels must start after the headers and lie wholly inside the file. offBits <= fileSize is
  // checked first, so fileSize - offBits cannot wrap.
  if (offBits < kFileHeader + layout.infoBytes || offBits > fileSize ||
      layout.pixelBytes > fileSize - offBits) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = layout.width;
  bitmap->height = layout.height;
  bitmap->bitsPerPixel = layout.bits;
  bitmap->info.assign(head + kFileHeader, head + kFileHeader + layout.infoBytes);
  // The pixel size is already capped at kMaxPixelBytes, but the allocation can still fail; that
  // failure becomes an error code instead of an exception.
  try {
    bitmap->pixels.resize(static_cast<size_t>(layout.pixelBytes));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Reads from offBits, skipping any gap between the palette and the pixels.
  if (!ReadAt(file, offBits, bitmap->pixels.data(), bitmap->pixels.size())) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HBITMAP handle = AddBitmap(std::move(bitmap));
  if (!handle) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

}  // namespace

bool BitmapSize(HBITMAP handle, LONG& width, LONG& height) {
  std::shared_ptr<Bitmap> b = FindBitmap(handle);
  if (!b) return false;
  width = b->width;
  // A top-down bitmap stores a negative height; callers always get the row count.
  height = b->height < 0 ? -b->height : b->height;
  return true;
}

}  // namespace Platform::Posix

HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  // Only IMAGE_BITMAP at its own size is supported. Other valid types, sizes or flags report that
  // the call is not implemented, as opposed to an invalid parameter.
  if (name == nullptr || type > IMAGE_CURSOR) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (type != IMAGE_BITMAP || cx != 0 || cy != 0 ||
      (flags & ~(LR_LOADFROMFILE | LR_CREATEDIBSECTION)) != 0) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  if (flags & LR_LOADFROMFILE) {
    // A file path must be a string, not an integer resource id.
    if (IS_INTRESOURCE(name)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    return Platform::Posix::FromFile(name);
  }
  HMODULE module = reinterpret_cast<HMODULE>(instance);
  HRSRC resource = FindResourceA(module, name, RT_BITMAP);
  // Returns null with the error FindResourceA left.
  if (!resource) return nullptr;
  const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(module, resource)));
  return Platform::Posix::FromMemory(data, SizeofResource(module, resource));
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  auto& o = Platform::Posix::TheObjects();
  // Declared before the guard, so it is destroyed after the mutex is released. uniq stays as it
  // was, so the old handle fails SlotOf now and after the slot is reused.
  std::shared_ptr<Platform::Posix::Bitmap> gone;  // freed after the lock
  std::lock_guard<std::mutex> guard(o.lock);
  size_t slot;
  if (!Platform::Posix::SlotOf(object, slot)) return FALSE;
  gone = std::move(o.slots[slot]);
  o.free.push_back(slot);
  return TRUE;
}

int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
  std::shared_ptr<Platform::Posix::Bitmap> b = Platform::Posix::FindBitmap(object);
  if (!b) return 0;
  // With no buffer, the call only reports the size it needs; a buffer that is too small gets 0.
  if (buffer == nullptr) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP info{};
  info.bmType = 0;
  info.bmWidth = b->width;
  info.bmHeight = b->height < 0 ? -b->height : b->height;
  // Rows here are rounded to an even byte count, unlike the 4-byte DIB stride. For example, width
  // 3 at 24 bits gives (72 + 15) / 16 * 2 = 10.
  info.bmWidthBytes = static_cast<LONG>((static_cast<uint64_t>(b->width) * b->bitsPerPixel + 15) / 16 * 2);
  info.bmPlanes = 1;
  info.bmBitsPixel = b->bitsPerPixel;
  info.bmBits = nullptr;
  std::memcpy(buffer, &info, sizeof info);
  return sizeof(BITMAP);
}
