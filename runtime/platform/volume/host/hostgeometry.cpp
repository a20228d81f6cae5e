#include "runtime/platform/volume/host/hostgeometry.h"

#include <algorithm>
#include <cstring>

#include "base/disklayout.h"
#include "base/littleendian.h"

namespace zel {

namespace {

constexpr uint16_t kReservedSectors = 1;
constexpr uint8_t kFatCount = 2;
constexpr uint16_t kRootEntries = 512;
constexpr uint16_t kRootSectors = kRootEntries * 32 / kHostBytesPerSector;
constexpr uint32_t kFat12Limit = 4085;

void storeText(std::array<uint8_t, 512>& sector, size_t offset, const char* text) {
  std::memcpy(sector.data() + offset, text, std::strlen(text));
}

}  // namespace

DiskFree clampDiskFree(uint64_t totalBytes, uint64_t freeBytes) {
  DiskFree space;
  space.bytesPerSector = kHostBytesPerSector;
  uint16_t sectorsPerCluster = 1;
  while (sectorsPerCluster < kHostMaxSectorsPerCluster &&
         totalBytes / (uint64_t{kHostBytesPerSector} * sectorsPerCluster) > kHostMaxClusters)
    sectorsPerCluster *= 2;
  uint64_t clusterBytes = uint64_t{kHostBytesPerSector} * sectorsPerCluster;
  space.sectorsPerCluster = sectorsPerCluster;
  uint64_t total = totalBytes / clusterBytes;
  if (total <= kHostMaxClusters) {
    space.totalClusters = static_cast<uint16_t>(total);
    space.freeClusters = static_cast<uint16_t>(std::min<uint64_t>(freeBytes / clusterBytes, total));
    return space;
  }
  // Past the limit the smaller of used and free keeps its size up to half
  // the limit, and the larger takes the rest: neither shows more than the
  // host has, and a nearly full or nearly empty disk still looks so.
  constexpr uint64_t kHalf = kHostMaxClusters / 2;
  freeBytes = std::min(freeBytes, totalBytes);
  uint64_t usedBytes = totalBytes - freeBytes;
  space.totalClusters = kHostMaxClusters;
  if (freeBytes <= usedBytes) {
    space.freeClusters = static_cast<uint16_t>(std::min(freeBytes / clusterBytes, kHalf));
  } else {
    uint64_t used = std::min((usedBytes + clusterBytes - 1) / clusterBytes, kHalf);
    space.freeClusters = static_cast<uint16_t>(kHostMaxClusters - used);
  }
  return space;
}

HostLayout hostLayout(const DiskFree& space) {
  HostLayout layout;
  layout.fat16 = space.totalClusters >= kFat12Limit;
  uint32_t entries = uint32_t{space.totalClusters} + 2;
  uint32_t fatBytes = layout.fat16 ? entries * 2 : (entries * 3 + 1) / 2;
  layout.sectorsPerFat = static_cast<uint16_t>((fatBytes + kHostBytesPerSector - 1) / kHostBytesPerSector);
  layout.totalSectors = kReservedSectors + kFatCount * uint32_t{layout.sectorsPerFat} + kRootSectors +
                        uint32_t{space.totalClusters} * space.sectorsPerCluster;
  return layout;
}

std::array<uint8_t, 512> hostBootSector(const DiskFree& space, uint32_t serialNumber) {
  HostLayout layout = hostLayout(space);
  std::array<uint8_t, 512> sector{};
  sector[0] = 0xEB;  // JMP SHORT to the (empty) loader, NOP
  sector[1] = 0x3C;
  sector[2] = 0x90;
  storeText(sector, bpb::kOemName, "ZELUT1.0");
  store16(sector, bpb::kBytesPerSector, space.bytesPerSector);
  sector[bpb::kSectorsPerCluster] = static_cast<uint8_t>(space.sectorsPerCluster);
  store16(sector, bpb::kReservedSectors, kReservedSectors);
  sector[bpb::kFatCount] = kFatCount;
  store16(sector, bpb::kRootEntries, kRootEntries);
  store16(sector, bpb::kTotalSectors16, layout.totalSectors <= 0xFFFF ? layout.totalSectors : 0);
  sector[bpb::kMedia] = 0xF8;
  store16(sector, bpb::kSectorsPerFat, layout.sectorsPerFat);
  store16(sector, bpb::kSectorsPerTrack, 63);
  store16(sector, bpb::kHeads, 255);
  store32(sector, bpb::kTotalSectors32, layout.totalSectors > 0xFFFF ? layout.totalSectors : 0);
  sector[bpb::kDriveNumber] = 0x80;
  sector[bpb::kExtSignature] = bpb::kExtSignatureValue;
  store32(sector, bpb::kSerialNumber, serialNumber);
  storeText(sector, bpb::kExtLabel, "NO NAME    ");
  storeText(sector, bpb::kFileSystemType, layout.fat16 ? "FAT16   " : "FAT12   ");
  sector[bpb::kSignature] = 0x55;
  sector[bpb::kSignature + 1] = 0xAA;
  return sector;
}

}  // namespace zel
