#pragma once
// The on-disk and in-memory layouts that DOS defines, each written out once:
// the boot sector with its BIOS parameter block, the MBR partition table,
// the 32-byte directory entry, and the file control block (normal and
// extended). Offsets in bytes; the 16- and 32-bit fields are little-endian
// (littleendian.h).
#include <cstddef>
#include <cstdint>

namespace zel {

inline constexpr uint32_t kSectorBytes = 512;

// Boot sector: BIOS parameter block of DOS 2.0-3.3, the DOS 3.3 fields
// after it, and the extended boot record of DOS 4.0 on.
namespace bpb {
inline constexpr size_t kJump = 0x00;
inline constexpr size_t kOemName = 0x03;  // 8 characters
inline constexpr size_t kBytesPerSector = 0x0B;
inline constexpr size_t kSectorsPerCluster = 0x0D;
inline constexpr size_t kReservedSectors = 0x0E;
inline constexpr size_t kFatCount = 0x10;
inline constexpr size_t kRootEntries = 0x11;
inline constexpr size_t kTotalSectors16 = 0x13;
inline constexpr size_t kMedia = 0x15;
inline constexpr size_t kSectorsPerFat = 0x16;
inline constexpr size_t kSectorsPerTrack = 0x18;
inline constexpr size_t kHeads = 0x1A;
inline constexpr size_t kHiddenSectors = 0x1C;
inline constexpr size_t kTotalSectors32 = 0x20;
inline constexpr size_t kDriveNumber = 0x24;
inline constexpr size_t kExtSignature = 0x26;
inline constexpr uint8_t kExtSignatureValue = 0x29;
inline constexpr size_t kSerialNumber = 0x27;
inline constexpr size_t kExtLabel = 0x2B;        // 11 characters
inline constexpr size_t kFileSystemType = 0x36;  // 8 characters
inline constexpr size_t kSignature = 0x1FE;      // 55h AAh
}  // namespace bpb

// MBR partition table.
namespace mbr {
inline constexpr size_t kTable = 0x1BE;
inline constexpr size_t kEntryBytes = 16;
inline constexpr size_t kType = 4;
inline constexpr size_t kFirstLba = 8;
inline constexpr size_t kSectorCount = 12;
inline constexpr size_t kSignature = 0x1FE;
}  // namespace mbr

// Directory entry.
namespace dirent {
inline constexpr size_t kName = 0;  // 11 characters: name and extension, blank-padded
inline constexpr size_t kAttributes = 11;
inline constexpr size_t kTime = 22;
inline constexpr size_t kDate = 24;
inline constexpr size_t kFirstCluster = 26;
inline constexpr size_t kSize = 28;
inline constexpr size_t kEntryBytes = 32;
inline constexpr uint8_t kEndMarker = 0x00;  // this slot and all after it are unused
inline constexpr uint8_t kDeletedMarker = 0xE5;
inline constexpr uint8_t kE5Substitute = 0x05;  // stored for a name starting with E5h
inline constexpr uint8_t kLongNameAttributes = 0x0F;
}  // namespace dirent

// The attribute byte of a directory entry.
namespace attr {
inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kSystem = 0x04;
inline constexpr uint8_t kVolumeLabel = 0x08;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;
}  // namespace attr

// File control block. A normal FCB is 37 bytes; an extended one puts a
// 7-byte header (FFh, five zeros, the attribute) in front of it.
namespace fcb {
inline constexpr size_t kDrive = 0;  // 0 the current drive, 1 A:
inline constexpr size_t kName = 1;   // 11 characters, as in a directory entry
inline constexpr size_t kNameBytes = 11;
inline constexpr size_t kCurrentBlock = 12;
inline constexpr size_t kRecordSize = 14;
inline constexpr size_t kFileSize = 16;
inline constexpr size_t kNewName = 0x11;  // rename (17h): the new name
inline constexpr size_t kDate = 20;
inline constexpr size_t kTime = 22;
inline constexpr size_t kCurrentRecord = 32;
inline constexpr size_t kNormalBytes = 37;
inline constexpr uint16_t kDefaultRecordBytes = 128;
inline constexpr uint8_t kExtendedFlag = 0xFF;
inline constexpr size_t kExtendedAttribute = 6;
inline constexpr size_t kExtendedHeaderBytes = 7;
inline constexpr size_t kExtendedBytes = kExtendedHeaderBytes + kNormalBytes;
inline constexpr uint8_t kSuccess = 0x00, kFailure = 0xFF;  // AL after the FCB functions
}  // namespace fcb

// The disk transfer area of a find first/next (4Eh, 4Fh): DOS's own search
// state, then the entry found, its name as "NAME.EXT" with a zero.
namespace find {
inline constexpr size_t kDrive = 0;
inline constexpr size_t kPattern = 1;
inline constexpr size_t kAttributes = 12;  // the attributes searched for
inline constexpr size_t kSearchId = 13;
inline constexpr size_t kFoundAttributes = 21;
inline constexpr size_t kTime = 22;
inline constexpr size_t kDate = 24;
inline constexpr size_t kSize = 26;
inline constexpr size_t kName = 30;
inline constexpr size_t kNameBytes = 13;
inline constexpr size_t kAreaBytes = 43;
}  // namespace find

}  // namespace zel
