#pragma once
// FAT12/FAT16 as this driver sees it: the geometry derived from the BIOS
// parameter block (read by base/bootparameters.h).
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bootparameters.h"
#include "base/disklayout.h"
#include "base/doserror.h"
#include "base/littleendian.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/volume/fat/blockdevice.h"

namespace zel::fat {

inline constexpr uint32_t kEntriesPerSector = kSectorBytes / dirent::kEntryBytes;
// Cluster count limits: below kFat12Limit the FAT is FAT12; from
// kFat16Limit on it would be FAT32, which this driver does not handle.
inline constexpr uint32_t kFat12Limit = 4085;
inline constexpr uint32_t kFat16Limit = 65525;
inline constexpr uint32_t kFirstDataCluster = 2;

enum class FatKind : uint8_t { Fat12, Fat16 };

// Sector numbers are relative to the volume's boot sector.
struct FatGeometry {
  FatKind kind = FatKind::Fat12;
  uint8_t media = 0;
  uint32_t totalSectors = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t fatStart = 0;  // first sector of the first FAT copy
  uint32_t sectorsPerFat = 0;
  uint32_t fatCount = 0;
  uint32_t rootStart = 0;
  uint32_t rootSectors = 0;
  uint32_t rootEntries = 0;
  uint32_t dataStart = 0;
  uint32_t clusterCount = 0;  // data clusters, numbered 2 .. clusterCount + 1

  uint32_t clusterBytes() const { return sectorsPerCluster * kSectorBytes; }
  bool validCluster(uint32_t cluster) const {
    return cluster >= kFirstDataCluster && cluster < clusterCount + kFirstDataCluster;
  }
  uint64_t clusterSector(uint32_t cluster) const {
    return dataStart + uint64_t{cluster - kFirstDataCluster} * sectorsPerCluster;
  }
};

// Judges a boot sector by its BPB fields and derives the geometry.
// UnknownMedia when a field is out of range or the volume would be FAT32.
DosResult<FatGeometry> parseBootSector(std::span<const uint8_t> bootSector);

}  // namespace zel::fat
