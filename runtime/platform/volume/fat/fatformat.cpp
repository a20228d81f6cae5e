#include "runtime/platform/volume/fat/fatformat.h"

#include <bit>

namespace zel::fat {
namespace {

struct RawBpb {
  uint32_t bytesPerSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t reservedSectors = 0;
  uint32_t fatCount = 0;
  uint32_t rootEntries = 0;
  uint32_t totalSectors = 0;
  uint32_t sectorsPerFat = 0;
  uint8_t media = 0;
};

RawBpb readBpb(std::span<const uint8_t> boot) {
  RawBpb raw;
  raw.bytesPerSector = load16(boot, bpb::kBytesPerSector);
  raw.sectorsPerCluster = boot[bpb::kSectorsPerCluster];
  raw.reservedSectors = load16(boot, bpb::kReservedSectors);
  raw.fatCount = boot[bpb::kFatCount];
  raw.rootEntries = load16(boot, bpb::kRootEntries);
  raw.totalSectors = load16(boot, bpb::kTotalSectors16);
  if (raw.totalSectors == 0) raw.totalSectors = load32(boot, bpb::kTotalSectors32);
  raw.sectorsPerFat = load16(boot, bpb::kSectorsPerFat);
  raw.media = boot[bpb::kMedia];
  return raw;
}

bool fieldsInRange(const RawBpb& raw) {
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
  RawBpb raw = readBpb(bootSector);
  if (!fieldsInRange(raw)) return DosFailure{DosError::UnknownMedia};
  FatGeometry g;
  g.media = raw.media;
  g.totalSectors = raw.totalSectors;
  g.sectorsPerCluster = raw.sectorsPerCluster;
  g.fatStart = raw.reservedSectors;
  g.sectorsPerFat = raw.sectorsPerFat;
  g.fatCount = raw.fatCount;
  g.rootEntries = raw.rootEntries;
  g.rootStart = g.fatStart + g.fatCount * g.sectorsPerFat;
  g.rootSectors = (raw.rootEntries + kEntriesPerSector - 1) / kEntriesPerSector;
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
