// The fresh system area: its sector images and how they are written.
#include "diskette/systemarea.h"

#include <algorithm>
#include <cstring>

#include "base/disklayout.h"
#include "base/littleendian.h"
#include "diskette/formatservices.h"
#include "runtime/services.h"

namespace zel {
namespace {

// The BPB values that differ between the types.
struct BootParameters {
  uint8_t sectorsPerCluster;
  uint16_t rootEntries;
  uint16_t totalSectors;
  uint8_t mediaDescriptor;
  uint16_t sectorsPerFat;
  uint16_t sectorsPerTrack;
};

constexpr BootParameters kBootParameters[] = {
    {2, 112, 720, 0xFD, 2, 9},    // DD
    {1, 224, 2400, 0xF9, 7, 15},  // HD
};

constexpr uint8_t kJump[] = {0xEB, 0x29, 0x90};
constexpr char kOemName[] = "IBM  3.3";
constexpr uint8_t kFixedBytes[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00};
constexpr uint8_t kCallMessage[] = {0xE8, 0x48, 0x00};  // call 0076h: pushes the message address 002Eh
constexpr char kBootMessage[] = "\n\rNon-System disk or disk error\n\rReplace and strike any key when ready ";
// Shows the message at the return address, waits for a key, INT 19h.
constexpr uint8_t kBootCode[] = {0x5E, 0xFA, 0x8C, 0xC8, 0x8E, 0xD8, 0x33, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C,
                                 0xFB, 0xFC, 0xAC, 0x0A, 0xC0, 0x74, 0x06, 0xB4, 0x0E, 0xCD, 0x10, 0xEB, 0xF4,
                                 0xB4, 0x01, 0xCD, 0x16, 0x74, 0xFA, 0xB4, 0x00, 0xCD, 0x16, 0xCD, 0x19};
constexpr char kLabel[] = "Formatted  ";
constexpr uint8_t kLabelAttributes = 0x28;  // volume label + archive

// Past the BPB, this boot sector's own loader: fixed bytes, a call, the
// message and the code.
constexpr int kCallOffset = 0x2B, kMessageOffset = 0x2E;
constexpr int kFixedOffset = 0x1E, kCodeOffset = 0x76;
static_assert(kMessageOffset + sizeof(kBootMessage) == kCodeOffset, "the message ends where the code starts");
static_assert(kCodeOffset + sizeof(kBootCode) == 0x9C, "38 bytes of boot code");

template <size_t N>
void put(std::array<uint8_t, kSystemSectorBytes>& sector, int offset, const uint8_t (&bytes)[N]) {
  std::copy(bytes, bytes + N, sector.begin() + offset);
}

std::array<uint8_t, kSystemSectorBytes> bootSectorOf(const BootParameters& parameters) {
  std::array<uint8_t, kSystemSectorBytes> sector{};
  put(sector, bpb::kJump, kJump);
  std::memcpy(&sector[bpb::kOemName], kOemName, 8);
  store16(sector, bpb::kBytesPerSector, kSystemSectorBytes);
  sector[bpb::kSectorsPerCluster] = parameters.sectorsPerCluster;
  store16(sector, bpb::kReservedSectors, 1);
  sector[bpb::kFatCount] = 2;
  store16(sector, bpb::kRootEntries, parameters.rootEntries);
  store16(sector, bpb::kTotalSectors16, parameters.totalSectors);
  sector[bpb::kMedia] = parameters.mediaDescriptor;
  store16(sector, bpb::kSectorsPerFat, parameters.sectorsPerFat);
  store16(sector, bpb::kSectorsPerTrack, parameters.sectorsPerTrack);
  store16(sector, bpb::kHeads, 2);
  put(sector, kFixedOffset, kFixedBytes);
  put(sector, kCallOffset, kCallMessage);
  std::memcpy(&sector[kMessageOffset], kBootMessage, sizeof(kBootMessage));  // with its zero
  put(sector, kCodeOffset, kBootCode);
  sector[bpb::kSignature] = 0x55;
  sector[bpb::kSignature + 1] = 0xAA;
  return sector;
}

}  // namespace

SystemAreaImage systemAreaImage(DisketteType type) {
  const BootParameters& bpb = kBootParameters[static_cast<int>(type)];
  SystemAreaImage image;
  image.bootSector = bootSectorOf(bpb);
  image.firstFatSector[0] = bpb.mediaDescriptor;
  image.firstFatSector[1] = 0xFF;
  image.firstFatSector[2] = 0xFF;
  std::memcpy(image.firstRootSector.data() + dirent::kName, kLabel, 11);
  image.firstRootSector[dirent::kAttributes] = kLabelAttributes;
  return image;
}

void FormatServices::stampLabelEntry(DisketteType type) {
  DosTime time = pc_.dos().getTime();
  DosDate date = pc_.dos().getDate();
  uint8_t* entry = images_[index(type)].firstRootSector.data();
  store16(entry + dirent::kTime, dosDirectoryTime(time.hour, time.minute, time.second));
  store16(entry + dirent::kDate, dosDirectoryDate(date.year, date.month, date.day));
}

void FormatServices::writeSectors(uint16_t count, uint16_t first, std::span<const uint8_t> data) {
  pc_.dos().diskReset();
  if (pc_.dos().absoluteWrite(state_.drive, count, first, data).failed) state_.errorFlag = 1;
  pc_.dos().diskReset();
}

void FormatServices::writeSystemArea(DisketteType type) {
  if (type == DisketteType::DD)
    writeSystemAreaDd();
  else
    writeSystemAreaHd();
}

void FormatServices::writeSystemAreaDd() {
  const SystemAreaImage& image = images_[index(DisketteType::DD)];
  state_.errorFlag = 0;
  writeSectors(1, 0, image.bootSector);
  writeSectors(1, 1, image.firstFatSector);
  writeSectors(1, 2, image.zeroBlock);
  writeSectors(1, 3, image.firstFatSector);
  writeSectors(1, 4, image.zeroBlock);
  stampLabelEntry(DisketteType::DD);
  writeSectors(1, 5, image.firstRootSector);
  writeSectors(6, 6, image.zeroBlock);
}

void FormatServices::writeSystemAreaHd() {
  const SystemAreaImage& image = images_[index(DisketteType::HD)];
  setFormatMedia(DisketteType::HD);
  state_.errorFlag = 0;
  writeSectors(1, 0, image.bootSector);
  writeSectors(1, 1, image.firstFatSector);
  writeSectors(6, 2, image.zeroBlock);
  writeSectors(1, 8, image.firstFatSector);
  writeSectors(6, 9, image.zeroBlock);
  stampLabelEntry(DisketteType::HD);
  writeSectors(1, 15, image.firstRootSector);
  writeSectors(7, 16, image.zeroBlock);
  writeSectors(6, 23, image.zeroBlock);
}

}  // namespace zel
