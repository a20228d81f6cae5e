#pragma once
// The BIOS parameter block of a boot sector, read field by field at the
// offsets of disklayout.h, in the widths the sector stores them.
#include <cstdint>
#include <span>

#include "base/disklayout.h"
#include "base/littleendian.h"

namespace zel {

struct BootParameters {
  uint16_t bytesPerSector = 0;
  uint8_t sectorsPerCluster = 0;
  uint16_t reservedSectors = 0;
  uint8_t fatCount = 0;
  uint16_t rootEntries = 0;
  uint16_t totalSectors16 = 0;  // 0 when the count is in totalSectors32
  uint8_t media = 0;
  uint16_t sectorsPerFat = 0;
  uint16_t sectorsPerTrack = 0;
  uint16_t heads = 0;
  uint32_t hiddenSectors = 0;  // DOS before 3.31 keeps only the low word
  uint32_t totalSectors32 = 0;

  uint32_t totalSectors() const { return totalSectors16 != 0 ? totalSectors16 : totalSectors32; }
};

// Precondition: `boot` holds at least the block (bytes 0 to 23h).
inline BootParameters readBootParameters(std::span<const uint8_t> boot) {
  BootParameters read;
  read.bytesPerSector = load16(boot, bpb::kBytesPerSector);
  read.sectorsPerCluster = boot[bpb::kSectorsPerCluster];
  read.reservedSectors = load16(boot, bpb::kReservedSectors);
  read.fatCount = boot[bpb::kFatCount];
  read.rootEntries = load16(boot, bpb::kRootEntries);
  read.totalSectors16 = load16(boot, bpb::kTotalSectors16);
  read.media = boot[bpb::kMedia];
  read.sectorsPerFat = load16(boot, bpb::kSectorsPerFat);
  read.sectorsPerTrack = load16(boot, bpb::kSectorsPerTrack);
  read.heads = load16(boot, bpb::kHeads);
  read.hiddenSectors = load32(boot, bpb::kHiddenSectors);
  read.totalSectors32 = load32(boot, bpb::kTotalSectors32);
  return read;
}

}  // namespace zel
