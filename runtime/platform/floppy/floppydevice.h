#pragma once
// A diskette in a real drive, through Linux's floppy driver (/dev/fd0,
// /dev/fd1: block devices of major 2).
//
// The medium's geometry is set in the driver (FDSETPRM) from what the
// diskette is: when it goes in, from its boot sector read under each
// geometry the drive takes in turn; when a format starts a new one, from the
// format. The drive kind decides the geometries: a 360 KB drive steps 40
// tracks at 250 kbps; a 1.2 MB drive takes 1.2 MB media at 500 kbps and
// 40-track media at 300 kbps, stepping twice for each of their tracks. A
// node of one fixed format (/dev/fd0h1200) keeps the driver's geometry for
// it.
//
// Sectors go through the device with direct I/O, so that every transfer
// reaches the diskette before it returns and a format is never hidden by
// the kernel's cache. A track is formatted by a raw controller command
// (FDRAWCMD) with the address fields and fill byte exactly as given, or,
// where the driver takes no raw command, by its track format (FDFMTTRK)
// when the fields are the plain ones. Write protection and disk changes
// come from the driver's drive state; a failed transfer is read again as
// one raw command, whose status registers tell a damaged sector (CrcError)
// from a missing one (SectorNotFound).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/diskettestatus.h"
#include "base/doserror.h"
#include "base/machinestate.h"
#include "runtime/platform/floppy/diskettemedium.h"
#include "runtime/platform/internals.h"

namespace zel {

// One medium geometry as the floppy driver takes it (struct floppy_struct).
struct FloppyGeometry {
  uint8_t sectorsPerTrack = 0;
  uint8_t heads = 0;
  uint8_t cylinders = 0;
  bool doubleStep = false;  // the drive steps twice for each cylinder
  uint8_t rate = 0;         // controller data rate: 0 500, 1 300, 2 250 kbps
  uint8_t gap = 0;          // gap 3 of reads and writes
  uint8_t formatGap = 0;    // gap 3 of formats
  uint32_t sectors() const { return uint32_t{sectorsPerTrack} * heads * cylinders; }
  bool operator==(const FloppyGeometry&) const = default;
};

// The geometry of a diskette of that shape in a drive of kind `drive`;
// nullopt when the drive cannot take it (80 tracks in a 360 KB drive).
std::optional<FloppyGeometry> floppyGeometryFor(uint8_t sectorsPerTrack, uint8_t heads, uint8_t cylinders,
                                                DisketteDriveType drive);

// The geometries a diskette in a drive of kind `drive` may have, most
// likely first (the drive's own medium first).
std::span<const FloppyGeometry> floppyGeometriesOf(DisketteDriveType drive);

// The geometry that the boot sector `boot` (512 bytes) describes in a drive
// of kind `drive`; nullopt when it describes none the drive takes.
std::optional<FloppyGeometry> floppyGeometryOfBootSector(std::span<const uint8_t> boot, DisketteDriveType drive);

// What the controller's status registers after a command say, as the BIOS
// says it.
DisketteStatus disketteStatusOfRegisters(uint8_t st0, uint8_t st1, uint8_t st2);
// The DOS error of a diskette status (for the sectors DOS reads and writes).
DosError dosErrorOfDisketteStatus(DisketteStatus status, bool writing);
// The status of a transfer or ioctl that failed with `error` (an errno).
DisketteStatus disketteStatusOfErrno(int error);

// Whether `path` names a floppy drive: a block device of major 2, or a
// /dev/fdN path (which may not exist: the driver is not loaded).
bool isFloppyDevicePath(const std::string& path);

class FloppyDevice final : public DisketteMedium {
 public:
  // The diskette in the drive at `devicePath`, a drive of kind `drive`.
  // Write-protected when `writeProtected`, when the diskette is, or when the
  // device cannot be opened for writing.
  static std::unique_ptr<FloppyDevice> open(const std::string& devicePath, bool writeProtected,
                                            DisketteDriveType drive);
  ~FloppyDevice() override;
  FloppyDevice(const FloppyDevice&) = delete;
  FloppyDevice& operator=(const FloppyDevice&) = delete;

  // Lays down one track with the fields as given. The first track of a
  // format whose shape (fields a track, heads, cylinders) is not the
  // diskette's sets the new geometry. Fails as RawDiskette::formatTrack does;
  // NotReady when the drive has no diskette or cannot be opened.
  DisketteStatus formatTrack(const TrackFormat& format) override;
  void discardTrackMap() override {}

  // The geometry set in the driver; nullopt when none is known (an empty
  // drive, a diskette never formatted).
  const std::optional<FloppyGeometry>& geometry() const { return geometry_; }

  uint64_t sectorCount() const override { return geometry_ ? geometry_->sectors() : 0; }
  DosStatus readSectors(uint64_t first, std::span<uint8_t> buffer) override;
  DosStatus writeSectors(uint64_t first, std::span<const uint8_t> data) override;
  bool writeProtected() const override { return writeProtected_; }
  DosStatus flush() override;
  // Polls the drive: a diskette changed since is looked at afresh.
  void revalidate() override;
  // True when the driver counted a disk change since the medium last looked.
  bool changedBehind() const override;

 private:
  FloppyDevice(std::string devicePath, bool writeProtected, DisketteDriveType drive);
  bool openDevice();
  void lookAtDiskette();
  std::vector<FloppyGeometry> geometriesToTry() const;
  bool setGeometry(const FloppyGeometry& geometry);
  bool takeDriverGeometry(const FloppyGeometry& wanted);
  bool transfer(bool writing, uint64_t first, uint8_t* data, size_t sizeBytes);
  DisketteStatus rawFormat(const TrackFormat& format);
  DisketteStatus driverFormat(const TrackFormat& format);
  DisketteStatus whyTransferFailed(uint64_t first, size_t sizeBytes, bool writing);
  DisketteStatus rawReadSector(uint64_t sector, uint8_t* data);
  int generation() const;
  uint8_t unit() const;

  std::string devicePath_;
  DisketteDriveType drive_;
  bool protectRequested_ = false;
  bool writeProtected_ = false;
  int fd_ = -1;
  int generation_ = -1;  // the driver's disk-change count last seen
  std::optional<FloppyGeometry> geometry_;
};

}  // namespace zel
