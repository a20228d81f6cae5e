#pragma once
// The volumes behind the drive letters. A: and B: are diskette drives
// holding an image or nothing; C: to F: a host directory, a disk image or
// nothing. A volume is mounted on first use and mounted again when the
// machine record says other media went in.
//
// A diskette volume is bound to the diskette it was mounted on: after a
// media change its transfers fail (DriveNotReady for an empty drive,
// InvalidDiskChange for other media) instead of reaching another image.
//
// A diskette image is the diskette (DisketteMedium): read-only when the
// drive's write-protect tab is set or the image file is read-only; a missing
// image file is a diskette never formatted (every sector SectorNotFound); a
// file "IMAGE.bad" next to it lists damaged sectors, whose reads and writes
// fail with CrcError.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "runtime/platform/internals.h"
#include "runtime/platform/machine/lookhold.h"
#include "runtime/platform/machine/machine.h"
#include "runtime/platform/volume/volume.h"

namespace zel {

class DisketteDrives;

class BlockDevice;

class Drives {
 public:
  // `diskettes` holds the media of A: and B:, shared with the BIOS.
  Drives(MachineState& machine, DisketteDrives& diskettes);
  ~Drives();
  Drives(const Drives&) = delete;
  Drives& operator=(const Drives&) = delete;

  // The volume in `drive` (0 = A). InvalidDrive when the drive does not
  // exist, DriveNotReady when a diskette drive is empty or a disk image cannot
  // be opened, UnknownMedia when it holds no FAT file system, the device's
  // error (SectorNotFound, CrcError) when the boot sector cannot be read.
  // Open files share the volume, so it lives on until they are closed
  // even when other media went in meanwhile.
  DosResult<std::shared_ptr<Volume>> volume(uint8_t drive);
  // True when `drive` exists on this machine.
  bool exists(uint8_t drive) const;
  // Writes every cached change (disk reset, program end); the first
  // failure, if any.
  DosStatus flushAll();
  // Drops every cache: the next access reads the media again.
  void invalidateAll();
  // Forgets the volume in `drive` (flushed first); the next access mounts
  // it again.
  void drop(uint8_t drive);

  // Notices other media in `drive` (the machine record's counter moved):
  // the old volume is written and forgotten, and the drive's current
  // directory goes back to the root. Every access does this first. An
  // image changed behind the PC (another process wrote, cut or replaced
  // it) counts as other media: a diskette taken out and put back. Its
  // cached sectors are dropped unwritten, files open on it fail with
  // InvalidDiskChange, and the next access reads it anew. The image is
  // looked at once a millisecond at most, unless `always`.
  void checkMedia(uint8_t drive, bool always = false);

  // Absolute sectors of `drive`, numbered as INT 25h/26h number them. They
  // reach the medium even when it holds no file system (a diskette just
  // formatted). A write drops the drive's volume afterwards, so the next
  // access sees the file system as written.
  DosStatus readSectors(uint8_t drive, uint32_t firstSector, std::span<uint8_t> buffer);
  DosStatus writeSectors(uint8_t drive, uint32_t firstSector, std::span<const uint8_t> data);

 private:
  struct Mounted {
    std::shared_ptr<Volume> volume;
    BlockDevice* device = nullptr;  // a FAT volume's device, owned by the volume
    uint32_t mediaChanges = 0;
    LookHold looks;  // at its image
  };

  void noticeChangesBehind(uint8_t drive, bool always);
  DosResult<std::unique_ptr<Volume>> mount(uint8_t drive, const DriveMedia& media, BlockDevice*& device);
  DosResult<std::unique_ptr<BlockDevice>> openDevice(uint8_t drive, const DriveMedia& media, bool raw) const;
  DosResult<std::unique_ptr<BlockDevice>> rawDevice(uint8_t drive, DosError mountError) const;

  MachineState& machine_;
  DisketteDrives& diskettes_;
  std::array<Mounted, kDriveCount> mounted_{};
};

}  // namespace zel
