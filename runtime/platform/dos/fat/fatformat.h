#pragma once
// On-disk layout of FAT12/FAT16: little-endian field access at named offsets,
// the BIOS parameter block and the geometry derived from it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/platform/dos/doserror.h"
#include "runtime/platform/dos/fat/blockdevice.h"
#include "runtime/platform/littleendian.h"

namespace zel::fat {

// Boot sector offsets (BIOS parameter block, DOS 2.0-3.3 part).
namespace bpb {
inline constexpr size_t kJump = 0x00;
inline constexpr size_t kBytesPerSector = 0x0B;
inline constexpr size_t kSectorsPerCluster = 0x0D;
inline constexpr size_t kReservedSectors = 0x0E;
inline constexpr size_t kFatCount = 0x10;
inline constexpr size_t kRootEntries = 0x11;
inline constexpr size_t kTotalSectors16 = 0x13;
inline constexpr size_t kMedia = 0x15;
inline constexpr size_t kSectorsPerFat = 0x16;
inline constexpr size_t kTotalSectors32 = 0x20;
// Extended BPB (DOS 4.0 on): signature 29h, then serial number and label.
inline constexpr size_t kExtSignature = 0x26;
inline constexpr uint8_t kExtSignatureValue = 0x29;
inline constexpr size_t kExtLabel = 0x2B;
}  // namespace bpb

// Directory entry offsets.
namespace dirent {
inline constexpr size_t kName = 0;
inline constexpr size_t kAttributes = 11;
inline constexpr size_t kTime = 22;
inline constexpr size_t kDate = 24;
inline constexpr size_t kFirstCluster = 26;
inline constexpr size_t kSize = 28;
inline constexpr size_t kEntryBytes = 32;
inline constexpr uint8_t kEndMarker = 0x00;    // this slot and all after it are unused
inline constexpr uint8_t kDeletedMarker = 0xE5;
inline constexpr uint8_t kE5Substitute = 0x05;  // stored for a name starting with E5h
inline constexpr uint8_t kLongNameAttributes = 0x0F;
}  // namespace dirent

// MBR partition table.
namespace mbr {
inline constexpr size_t kTable = 0x1BE;
inline constexpr size_t kEntryBytes = 16;
inline constexpr size_t kType = 4;
inline constexpr size_t kFirstLba = 8;
inline constexpr size_t kSectorCount = 12;
inline constexpr size_t kSignature = 0x1FE;
}  // namespace mbr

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
