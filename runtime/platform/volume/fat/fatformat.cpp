#include "runtime/platform/volume/fat/fatformat.h"

#include <bit>

namespace zel::fat {
namespace {

bool fieldsInRange(const BootParameters& raw) {
  return raw.bytesPerSector == kSectorBytes && raw.sectorsPerCluster != 0 &&
         std::has_single_bit(raw.sectorsPerCluster) && raw.reservedSectors >= 1 && raw.fatCount >= 1 &&
         raw.fatCount <= 2 && raw.rootEntries != 0 && raw.sectorsPerFat != 0 &&
         (raw.media >= 0xF8 || raw.media == 0xF0);
}

// FAT bytes needed to hold an entry for every cluster (0 and 1 included).
uint64_t fatBytesNeeded(FatKind kind, uint32_t clusterCount) {
  uint64_t entries = uint64_t{clusterCount} + kFirstDataCluster;
  return kind == FatKind::Fat12 ? (entries * 3 + 1) / 2 : entries * 2;
}

}  // namespace

DosResult<FatGeometry> parseBootSector(std::span<const uint8_t> bootSector) {
  if (bootSector.size() < kSectorBytes) return DosFailure{DosError::UnknownMedia};
  BootParameters raw = readBootParameters(bootSector);
  if (!fieldsInRange(raw)) return DosFailure{DosError::UnknownMedia};
  FatGeometry g;
  g.media = raw.media;
  g.totalSectors = raw.totalSectors();
  g.sectorsPerCluster = raw.sectorsPerCluster;
  g.fatStart = raw.reservedSectors;
  g.sectorsPerFat = raw.sectorsPerFat;
  g.fatCount = raw.fatCount;
  g.rootEntries = raw.rootEntries;
  g.rootStart = g.fatStart + g.fatCount * g.sectorsPerFat;
  g.rootSectors = (g.rootEntries + kEntriesPerSector - 1) / kEntriesPerSector;
  g.dataStart = g.rootStart + g.rootSectors;
  if (g.dataStart >= g.totalSectors) return DosFailure{DosError::UnknownMedia};
  g.clusterCount = (g.totalSectors - g.dataStart) / g.sectorsPerCluster;
  if (g.clusterCount == 0 || g.clusterCount >= kFat16Limit) {
    return DosFailure{DosError::UnknownMedia};
  }
  g.kind = g.clusterCount < kFat12Limit ? FatKind::Fat12 : FatKind::Fat16;
  if (fatBytesNeeded(g.kind, g.clusterCount) > uint64_t{g.sectorsPerFat} * kSectorBytes) {
    return DosFailure{DosError::UnknownMedia};
  }
  return {DosError::None, g};
}

}  // namespace zel::fat
