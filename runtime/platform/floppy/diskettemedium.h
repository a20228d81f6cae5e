#pragma once
// The diskette in a drive, as the BIOS and DOS see it, whatever keeps it:
// a raw image (rawdiskette.h), an archive file or a real drive
// (floppydevice.h).
//
// The BIOS formats it track by track (formatTrack, INT 13h 05h): the address
// fields handed over decide which sectors the track holds; a track never
// formatted holds none. DOS reads and writes it as a BlockDevice of logical
// sectors (cylinder by cylinder, head 0 before head 1), which fail with
// SectorNotFound where the diskette has no such sector, CrcError on a
// damaged sector and WriteProtected for writes to protected media.
//
// One medium object serves the BIOS and DOS of a program (DisketteDrives).
// What another process changed is seen after revalidate(), which a disk
// reset and a media change bring about; changedBehind() tells that the
// diskette is no longer as the medium last read or wrote it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/diskettestatus.h"
#include "base/machinestate.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/volume/fat/blockdevice.h"

namespace zel {

// One address field of a track: what the BIOS writes in front of a sector.
struct SectorId {
  uint8_t cylinder = 0;
  uint8_t head = 0;
  uint8_t sector = 1;
  uint8_t sizeCode = 2;  // 2: 512 bytes
};

struct TrackFormat {
  uint8_t cylinder = 0;
  uint8_t head = 0;
  std::span<const SectorId> ids;  // as many as the track gets sectors
  uint8_t fillByte = 0xF6;
  // The geometry that formatting cylinder 0 with a new sector count starts.
  uint8_t heads = 2;
  uint8_t cylinders = 40;
};

class DisketteMedium : public BlockDevice {
 public:
  // The diskette at `path`, kept the way its path and contents say, in a
  // drive of kind `drive` (which a real drive's geometry follows).
  // Write-protected when `writeProtected` or when it cannot be written.
  static std::unique_ptr<DisketteMedium> open(const std::string& path, bool writeProtected,
                                              DisketteDriveType drive = DisketteDriveType::Drive1200K);

  // Lays down one track (see RawDiskette::formatTrack for the rules every
  // kind follows).
  virtual DisketteStatus formatTrack(const TrackFormat& format) = 0;
  // Forgets the formats not yet recorded: the diskette changed behind the
  // medium.
  virtual void discardTrackMap() = 0;
};

}  // namespace zel
