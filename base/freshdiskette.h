#pragma once
// A freshly formatted 5 1/4" diskette as the format programs leave it: every
// sector laid down with the fill byte, then the system area written over
// the first ones: the boot sector (DOS 3.3 parameter block and a loader that
// shows "Non-System disk"), two FATs that hold only the media descriptor,
// and a root directory whose one entry is the volume label ("Formatted  "
// unless another is given), dated when it is written. The format programs,
// the drive bay and `zelut disk format` all make it from here.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/disklayout.h"
#include "base/littleendian.h"

namespace zel {

// The parameter block values that tell the two kinds apart.
struct FreshFormat {
  uint8_t sectorsPerCluster = 0;
  uint16_t rootEntries = 0;
  uint16_t totalSectors = 0;
  uint8_t mediaDescriptor = 0;
  uint16_t sectorsPerFat = 0;
  uint16_t sectorsPerTrack = 0;

  uint32_t fatStart() const { return 1; }
  uint32_t rootStart() const { return 1 + 2u * sectorsPerFat; }
  uint32_t rootSectors() const { return rootEntries * dirent::kEntryBytes / kSectorBytes; }
  uint32_t dataStart() const { return rootStart() + rootSectors(); }
  uint32_t imageBytes() const { return uint32_t{totalSectors} * kSectorBytes; }
};

inline constexpr FreshFormat kFresh360{2, 112, 720, 0xFD, 2, 9};
inline constexpr FreshFormat kFresh1200{1, 224, 2400, 0xF9, 7, 15};

// What a formatted track holds before anything is written on it: the fill
// byte of the diskette parameter table the programs format with.
inline constexpr uint8_t kFormatFillByte = 0xF6;
// The label the format programs give: the word and two blanks, mixed case.
inline constexpr char kFormattedLabel[] = "Formatted  ";
inline constexpr uint8_t kFreshLabelAttributes = attr::kVolumeLabel | attr::kArchive;

using FreshSector = std::array<uint8_t, kSectorBytes>;

namespace fresh {
inline constexpr uint8_t kJump[] = {0xEB, 0x29, 0x90};
inline constexpr char kOemName[] = "IBM  3.3";
inline constexpr uint8_t kFixedBytes[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
inline constexpr uint8_t kCallMessage[] = {0xE8, 0x48, 0x00};  // call 0076h: pushes the message address 002Eh
inline constexpr char kBootMessage[] = "\n\rNon-System disk or disk error\n\rReplace and strike any key when ready ";
// Shows the message at the return address, waits for a key, INT 19h.
inline constexpr uint8_t kBootCode[] = {0x5E, 0xFA, 0x8C, 0xC8, 0x8E, 0xD8, 0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C,
                                        0xFB, 0xFC, 0xAC, 0x0A, 0xC0, 0x74, 0x06, 0xB4, 0x0E, 0xCD, 0x10, 0xEB, 0xF4,
                                        0xB4, 0x01, 0xCD, 0x16, 0x74, 0xFA, 0xB4, 0x00, 0xCD, 0x16, 0xCD, 0x19};
// Past the parameter block, the loader: fixed bytes, a call, the message
// and the code.
inline constexpr size_t kFixedOffset = 0x1E, kCallOffset = 0x2B, kMessageOffset = 0x2E, kCodeOffset = 0x76;
static_assert(kMessageOffset + sizeof(kBootMessage) == kCodeOffset, "the message ends where the code starts");
static_assert(kCodeOffset + sizeof(kBootCode) == 0x9C, "38 bytes of boot code");

template <size_t N>
void put(FreshSector& sector, size_t offset, const uint8_t (&bytes)[N]) {
  std::copy(bytes, bytes + N, sector.begin() + offset);
}
}  // namespace fresh

inline FreshSector freshBootSector(const FreshFormat& format) {
  FreshSector sector{};
  fresh::put(sector, bpb::kJump, fresh::kJump);
  std::memcpy(&sector[bpb::kOemName], fresh::kOemName, 8);
  store16(sector, bpb::kBytesPerSector, kSectorBytes);
  sector[bpb::kSectorsPerCluster] = format.sectorsPerCluster;
  store16(sector, bpb::kReservedSectors, 1);
  sector[bpb::kFatCount] = 2;
  store16(sector, bpb::kRootEntries, format.rootEntries);
  store16(sector, bpb::kTotalSectors16, format.totalSectors);
  sector[bpb::kMedia] = format.mediaDescriptor;
  store16(sector, bpb::kSectorsPerFat, format.sectorsPerFat);
  store16(sector, bpb::kSectorsPerTrack, format.sectorsPerTrack);
  store16(sector, bpb::kHeads, 2);
  fresh::put(sector, fresh::kFixedOffset, fresh::kFixedBytes);
  fresh::put(sector, fresh::kCallOffset, fresh::kCallMessage);
  std::memcpy(&sector[fresh::kMessageOffset], fresh::kBootMessage, sizeof(fresh::kBootMessage));  // with its zero
  fresh::put(sector, fresh::kCodeOffset, fresh::kBootCode);
  sector[bpb::kSignature] = 0x55;
  sector[bpb::kSignature + 1] = 0xAA;
  return sector;
}

// The media descriptor and FF FF: clusters 0 and 1; every cluster free.
inline FreshSector freshFirstFatSector(const FreshFormat& format) {
  FreshSector sector{};
  sector[0] = format.mediaDescriptor;
  sector[1] = 0xFF;
  sector[2] = 0xFF;
  return sector;
}

// The label entry (11 characters as stored, DOS packed time and date), then
// free entries.
inline FreshSector freshFirstRootSector(const char (&label)[12], uint16_t time, uint16_t date) {
  FreshSector sector{};
  std::memcpy(&sector[dirent::kName], label, 11);
  sector[dirent::kAttributes] = kFreshLabelAttributes;
  store16(sector, dirent::kTime, time);
  store16(sector, dirent::kDate, date);
  return sector;
}

// The whole image of a diskette fresh from a standard format.
inline std::vector<uint8_t> freshDisketteImage(const FreshFormat& format, const char (&label)[12], uint16_t time,
                                               uint16_t date) {
  std::vector<uint8_t> image(format.imageBytes(), kFormatFillByte);
  std::fill(image.begin(), image.begin() + format.dataStart() * kSectorBytes, uint8_t{0});
  auto place = [&](uint32_t sector, const FreshSector& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + sector * kSectorBytes);
  };
  place(0, freshBootSector(format));
  place(format.fatStart(), freshFirstFatSector(format));
  place(format.fatStart() + format.sectorsPerFat, freshFirstFatSector(format));
  place(format.rootStart(), freshFirstRootSector(label, time, date));
  return image;
}

}  // namespace zel
