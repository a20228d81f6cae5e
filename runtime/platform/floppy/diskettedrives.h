#pragma once
// The diskettes in drives A: and B: of one program: one medium per drive,
// shared by the BIOS format services and DOS, opened again when the machine
// record says other media went in. A diskette that another PC holds (see
// mediahold.h) opens write-protected.
#include <array>
#include <cstdint>
#include <memory>

#include "base/doserror.h"
#include "runtime/platform/floppy/diskettemedium.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/machine/lookhold.h"
#include "runtime/platform/machine/machine.h"
#include "runtime/platform/media/mediahold.h"

namespace zel {

class DisketteDrives {
 public:
  // `holds` are the PC's holds on its images; they outlive the drives.
  DisketteDrives(MachineState& machine, MediaHolds& holds);
  ~DisketteDrives();
  DisketteDrives(const DisketteDrives&) = delete;
  DisketteDrives& operator=(const DisketteDrives&) = delete;

  // The medium in `drive` (0 = A, 1 = B) now; nullptr when the drive is not
  // a diskette drive or is empty. `mediaChanges`, when given, receives the
  // drive's media-change count that this medium belongs to.
  std::shared_ptr<DisketteMedium> medium(uint8_t drive, uint32_t* mediaChanges = nullptr);
  // The medium in `drive` when it is still the one of media-change count
  // `mediaChanges`; otherwise what the drive holds instead: DriveNotReady
  // when it is empty, InvalidDiskChange when another diskette (or the same
  // one taken out and put back) is in it.
  DosResult<std::shared_ptr<DisketteMedium>> mediumIfStill(uint8_t drive, uint32_t mediaChanges);
  // When the image in `drive` changed behind its medium (another process
  // wrote, cut or replaced it), counts a media change: the diskette was
  // taken out and put back, and the formats the old medium did not write
  // to its track map yet are forgotten. One stat of the image, unless
  // `always` is false and the image was looked at less than a millisecond
  // before (a format lays its tracks down microseconds apart; DOS holds a
  // look as long, see Drives).
  void noticeChangesBehind(uint8_t drive, bool always = true);
  // Every open medium looks at its files again (disk reset, after EXEC).
  void revalidateAll();
  MediaHolds& holds() { return holds_; }
  // Every open medium writes its track map (disk reset, program end),
  // after a look at its image unless the caller `looked` at every drive's
  // just now. The first failure, if any.
  DosStatus flushAll(bool looked = false);

 private:
  struct Slot {
    std::shared_ptr<DisketteMedium> medium;
    uint32_t mediaChanges = 0;
    LookHold looks;  // at the image
  };
  void reopen(uint8_t drive);

  MachineState& machine_;
  MediaHolds& holds_;
  std::array<Slot, kDisketteDrives> slots_{};
};

}  // namespace zel
