// GetDiskFreeSpaceA's cluster figures from a volume's block counts. Internal to the layer;
// a pure function so that the figures of huge volumes can be tested anywhere.
#pragma once

#include <cstdint>

#include "Platform/Posix/Win32Base.h"

namespace Platform::Posix {

struct ClusterCounts {
  DWORD sectorsPerCluster;
  DWORD bytesPerSector;
  DWORD freeClusters;
  DWORD totalClusters;
};

// Sectors of 512 bytes, clusters of the volume's block size. The counts are 32 bits: when the
// volume has more clusters than that, the cluster is doubled (and the counts halved) until they
// fit, so sectors x bytes x clusters still gives the volume's size instead of wrapping around.
inline ClusterCounts ToClusterCounts(uint64_t blockSize, uint64_t totalBlocks, uint64_t freeBlocks) {
  uint64_t sectors = blockSize >= 512 ? blockSize / 512 : 1;
  uint64_t total = totalBlocks * blockSize / (sectors * 512);
  uint64_t available = freeBlocks * blockSize / (sectors * 512);
  while (total > 0xFFFFFFFFull && sectors < 0x80000000ull) {
    total >>= 1;
    available >>= 1;
    sectors <<= 1;
  }
  if (total > 0xFFFFFFFFull) total = 0xFFFFFFFFull;
  if (available > total) available = total;
  return {static_cast<DWORD>(sectors), 512, static_cast<DWORD>(available), static_cast<DWORD>(total)};
}

}  // namespace Platform::Posix
