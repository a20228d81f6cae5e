#pragma once
// The volumes behind the drive letters. A: and B: are diskette drives
// holding an image or nothing; C: to F: a host directory, a disk image or
// nothing. A volume is mounted on first use and mounted again when the
// machine record says other media went in.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/platform/dos/volume.h"
#include "runtime/platform/machine.h"

namespace zel {

class Drives {
 public:
  explicit Drives(MachineState& machine);
  ~Drives();

  // The volume in `drive` (0 = A). InvalidDrive when the drive does not
  // exist, DriveNotReady when a diskette drive is empty or its medium cannot
  // be read, UnknownMedia when it holds no file system.
  DosResult<Volume*> volume(uint8_t drive);
  // True when `drive` exists on this machine.
  bool exists(uint8_t drive) const;
  // Writes every cached change (disk reset, program end).
  void flushAll();
  // Forgets the volume in `drive`; the next access mounts it again.
  void drop(uint8_t drive);

 private:
  DosResult<std::unique_ptr<Volume>> mount(const DriveSlot& slot);

  struct Mounted {
    std::unique_ptr<Volume> volume;
    uint32_t mediaChanges = 0;
  };
  MachineState& machine_;
  std::array<Mounted, kDriveCount> mounted_{};
};

}  // namespace zel
