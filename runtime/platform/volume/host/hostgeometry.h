#pragma once
// The DOS view of a host file system's size: free space as DOS reports it
// for a big disk, and a FAT16-style boot sector that agrees with it.
#include <array>
#include <cstdint>

#include "runtime/platform/internals.h"
#include "runtime/platform/volume/volume.h"

namespace zel {

inline constexpr uint16_t kHostBytesPerSector = 512;
inline constexpr uint16_t kHostMaxSectorsPerCluster = 64;
inline constexpr uint16_t kHostMaxClusters = 65524;

// The smallest power-of-two sectors per cluster (1..64) that keeps the
// cluster count within 65524; beyond that 64 sectors per cluster and 65524
// clusters in all, so that bytes per sector x sectors per cluster x
// clusters stays below 2 GB - 32 KB. Then the smaller of used (total less
// free) and free keeps its size up to half of them, the larger takes the
// rest. Free clusters never exceed total.
DiskFree clampDiskFree(uint64_t totalBytes, uint64_t freeBytes);

// Layout of the synthesized volume: 1 reserved sector, 2 FATs, 512 root
// entries (32 sectors), then the clusters of `space`.
struct HostLayout {
  uint16_t sectorsPerFat = 0;
  uint32_t totalSectors = 0;
  bool fat16 = true;  // else FAT12 (fewer than 4085 clusters)
};
HostLayout hostLayout(const DiskFree& space);

// Boot sector 0 for `space`: jump, OEM name, BPB (media F8h, 63 sectors
// per track, 255 heads), extended boot record, 55AAh.
std::array<uint8_t, 512> hostBootSector(const DiskFree& space, uint32_t serialNumber);

}  // namespace zel
