// The BIOS diskette format services (INT 13h 05h, 17h) on the diskette
// images in drives A: and B:.
#include <vector>

#include "runtime/platform/bios/bios.h"
#include "runtime/platform/floppy/diskettedrives.h"
#include "runtime/platform/floppy/diskettemedium.h"
#include "runtime/platform/pc.h"

namespace zel {
namespace {

constexpr int kFillByteOffset = 8;  // in the diskette parameter table
constexpr uint8_t kMediaHd = 3;

// What a drive formats at one density: how many cylinders it steps to and
// how many sectors a track holds at most.
struct Density {
  uint8_t cylinders = 40;
  uint8_t maxSectorsPerTrack = 10;
};
constexpr Density kDoubleDensity{40, 10};
constexpr Density kHighDensity{80, 18};

// The density of the next format: the media type set by 17h, else the
// drive's own.
Density densityOf(const DisketteDriveState& drive) {
  if (drive.mediaType == kMediaHd) return kHighDensity;
  if (drive.mediaType != 0) return kDoubleDensity;
  return drive.type == DisketteDriveType::Drive1200K ? kHighDensity : kDoubleDensity;
}

// Whether media type `mediaType` can be set in a drive of `type`.
bool mediaTypeFits(uint8_t mediaType, DisketteDriveType type) {
  if (mediaType == 1 || mediaType == 2) return true;
  return mediaType == kMediaHd && type == DisketteDriveType::Drive1200K;
}

}  // namespace

DisketteStatus Bios::setMediaType(uint8_t mediaType, uint8_t drive) {
  if (drive >= kDisketteDrives || machine().drives[drive].kind != DriveKind::Diskette)
    return DisketteStatus::BadCommand;
  if (readDriveMedia(machine(), drive).path.empty()) return DisketteStatus::NotReady;
  DisketteDriveState& state = machine().disketteDrives[drive];
  if (!mediaTypeFits(mediaType, state.type)) return DisketteStatus::BadCommand;
  state.mediaType = mediaType;
  return DisketteStatus::Ok;
}

DisketteStatus Bios::formatTrack(uint8_t sectorCount, uint8_t cylinder, uint8_t head, uint8_t drive,
                                 std::span<const uint8_t> addressFields) {
  if (addressFields.size() < size_t{sectorCount} * 4) return DisketteStatus::BadCommand;
  if (drive >= kDisketteDrives || machine().drives[drive].kind != DriveKind::Diskette)
    return DisketteStatus::BadCommand;
  Density density = densityOf(machine().disketteDrives[drive]);
  if (sectorCount == 0 || sectorCount > density.maxSectorsPerTrack) return DisketteStatus::BadCommand;
  if (cylinder >= density.cylinders) return DisketteStatus::SeekFailed;
  std::vector<SectorId> ids(sectorCount);
  for (size_t index = 0; index < ids.size(); ++index) {
    const uint8_t* field = addressFields.data() + index * 4;
    ids[index] = SectorId{field[0], field[1], field[2], field[3]};
  }
  pc_.diskettes().noticeChangesBehind(drive, false);  // an image changed behind the PC is read anew
  auto medium = pc_.diskettes().medium(drive);
  if (!medium) return DisketteStatus::NotReady;
  TrackFormat format{cylinder, head, ids, machine().diskBaseTable[kFillByteOffset], 2, density.cylinders};
  DisketteStatus status = medium->formatTrack(format);
  if (status == DisketteStatus::WriteProtected) pc_.holds().tellRefusal(drive);
  return status;
}

}  // namespace zel
