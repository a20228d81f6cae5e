#include "runtime/platform/dos/drives.h"

#include "runtime/platform/dos/host/hostvolume.h"

namespace zel {

Drives::Drives(MachineState& machine) : machine_(machine) {}

Drives::~Drives() { flushAll(); }

bool Drives::exists(uint8_t drive) const {
  return drive < kDriveCount && machine_.drives[drive].kind != DriveKind::Absent;
}

DosResult<std::unique_ptr<Volume>> Drives::mount(const DriveSlot& slot) {
  switch (slot.kind) {
    case DriveKind::HostDirectory: {
      HostVolumeOptions options;
      options.readOnly = slot.writeProtected != 0;
      auto opened = HostVolume::open(slot.mediaPath, options);
      if (!opened.ok()) return dosFailure<std::unique_ptr<Volume>>(DosError::DriveNotReady);
      return {DosError::None, std::move(opened.value)};
    }
    case DriveKind::Diskette:
    case DriveKind::DiskImage:
      // Image volumes come with the FAT driver.
      return dosFailure<std::unique_ptr<Volume>>(DosError::DriveNotReady);
    case DriveKind::Absent:
      break;
  }
  return dosFailure<std::unique_ptr<Volume>>(DosError::InvalidDrive);
}

DosResult<Volume*> Drives::volume(uint8_t drive) {
  if (!exists(drive)) return dosFailure<Volume*>(DosError::InvalidDrive);
  const DriveSlot& slot = machine_.drives[drive];
  Mounted& mounted = mounted_[drive];
  if (mounted.volume && mounted.mediaChanges != slot.mediaChanges) mounted.volume.reset();
  if (!mounted.volume) {
    if (slot.mediaPath[0] == 0) return dosFailure<Volume*>(DosError::DriveNotReady);
    auto result = mount(slot);
    if (!result.ok()) return dosFailure<Volume*>(result.error);
    mounted.volume = std::move(result.value);
    mounted.mediaChanges = slot.mediaChanges;
  }
  return {DosError::None, mounted.volume.get()};
}

void Drives::flushAll() {
  for (Mounted& mounted : mounted_)
    if (mounted.volume) mounted.volume->flush();
}

void Drives::drop(uint8_t drive) {
  if (drive < kDriveCount) mounted_[drive].volume.reset();
}

}  // namespace zel
