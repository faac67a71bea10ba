// VirtualAlloc and VirtualFree for blocks of whole zeroed pages (see Win32System.h).
#include <sys/mman.h>

#include <cstddef>
#include <mutex>

#include "Platform/Win32.h"

namespace {

// The blocks handed out, so that VirtualFree knows each one's size and refuses other addresses.
// A fixed table: this serves the allocators themselves, so it must not allocate.
struct Block {
  void* base;
  size_t size;
};
constexpr size_t kMaxBlocks = 64;
std::mutex g_Lock;
Block g_Blocks[kMaxBlocks];

}  // namespace

LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protection) {
  if (address != nullptr || size == 0 || type != (MEM_COMMIT | MEM_RESERVE) ||
      protection != PAGE_READWRITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_Lock);
  Block* free = nullptr;
  for (Block& block : g_Blocks) {
    if (block.base == nullptr) {
      free = &block;
      break;
    }
  }
  void* base = free ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                    : MAP_FAILED;
  if (base == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  *free = Block{base, size};
  return base;
}

BOOL WINAPI VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
  if (address != nullptr && size == 0 && freeType == MEM_RELEASE) {
    std::lock_guard<std::mutex> lock(g_Lock);
    for (Block& block : g_Blocks) {
      if (block.base != address) continue;
      munmap(block.base, block.size);
      block = Block{nullptr, 0};
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
