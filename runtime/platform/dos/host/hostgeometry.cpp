#include "runtime/platform/dos/host/hostgeometry.h"

#include <algorithm>
#include <cstring>

#include "runtime/platform/littleendian.h"

namespace zel {

namespace {

constexpr uint16_t kReservedSectors = 1;
constexpr uint8_t kFatCount = 2;
constexpr uint16_t kRootEntries = 512;
constexpr uint16_t kRootSectors = kRootEntries * 32 / kHostBytesPerSector;
constexpr uint32_t kFat12Limit = 4085;

// Boot sector field offsets (BPB of DOS 3.3 and the extended boot record).
constexpr size_t kOemName = 3;
constexpr size_t kBytesPerSector = 11;
constexpr size_t kSectorsPerCluster = 13;
constexpr size_t kReserved = 14;
constexpr size_t kFats = 16;
constexpr size_t kRootEntryCount = 17;
constexpr size_t kTotalSectors16 = 19;
constexpr size_t kMedia = 21;
constexpr size_t kSectorsPerFat = 22;
constexpr size_t kSectorsPerTrack = 24;
constexpr size_t kHeads = 26;
constexpr size_t kTotalSectors32 = 32;
constexpr size_t kDriveNumber = 36;
constexpr size_t kExtendedSignature = 38;
constexpr size_t kSerialNumber = 39;
constexpr size_t kVolumeLabel = 43;
constexpr size_t kFileSystemType = 54;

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
  uint64_t total = std::min<uint64_t>(totalBytes / clusterBytes, kHostMaxClusters);
  space.sectorsPerCluster = sectorsPerCluster;
  space.totalClusters = static_cast<uint16_t>(total);
  space.freeClusters = static_cast<uint16_t>(std::min<uint64_t>(freeBytes / clusterBytes, total));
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
  storeText(sector, kOemName, "ZELUT1.0");
  store16(sector, kBytesPerSector, space.bytesPerSector);
  sector[kSectorsPerCluster] = static_cast<uint8_t>(space.sectorsPerCluster);
  store16(sector, kReserved, kReservedSectors);
  sector[kFats] = kFatCount;
  store16(sector, kRootEntryCount, kRootEntries);
  store16(sector, kTotalSectors16, layout.totalSectors <= 0xFFFF ? layout.totalSectors : 0);
  sector[kMedia] = 0xF8;
  store16(sector, kSectorsPerFat, layout.sectorsPerFat);
  store16(sector, kSectorsPerTrack, 63);
  store16(sector, kHeads, 255);
  store32(sector, kTotalSectors32, layout.totalSectors > 0xFFFF ? layout.totalSectors : 0);
  sector[kDriveNumber] = 0x80;
  sector[kExtendedSignature] = 0x29;
  store32(sector, kSerialNumber, serialNumber);
  storeText(sector, kVolumeLabel, "NO NAME    ");
  storeText(sector, kFileSystemType, layout.fat16 ? "FAT16   " : "FAT12   ");
  sector[510] = 0x55;
  sector[511] = 0xAA;
  return sector;
}

}  // namespace zel
