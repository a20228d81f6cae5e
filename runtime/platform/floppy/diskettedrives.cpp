#include "runtime/platform/floppy/diskettedrives.h"

namespace zel {

DisketteDrives::DisketteDrives(MachineState& machine) : machine_(machine) {}

DisketteDrives::~DisketteDrives() { (void)flushAll(); }  // nobody is left to hear of a failure

std::shared_ptr<DisketteMedium> DisketteDrives::medium(uint8_t drive, uint32_t* mediaChanges) {
  if (drive >= kDisketteDrives) return nullptr;
  Slot& open = slots_[drive];
  if (open.medium && open.mediaChanges == readMediaChanges(machine_, drive)) {
    if (mediaChanges) *mediaChanges = open.mediaChanges;
    return open.medium;
  }
  DriveMedia now = readDriveMedia(machine_, drive);
  if (open.medium && open.mediaChanges != now.mediaChanges) {
    // The track map records formats made while the diskette was in the
    // drive; it still goes with the image.
    (void)open.medium->flush();
    open.medium.reset();
  }
  if (now.kind != DriveKind::Diskette || now.path.empty()) return nullptr;
  if (!open.medium) {
    open.medium = DisketteMedium::open(now.path, now.writeProtected);
    open.mediaChanges = now.mediaChanges;
  }
  if (mediaChanges) *mediaChanges = open.mediaChanges;
  return open.medium;
}

std::shared_ptr<DisketteMedium> DisketteDrives::mediumIfStill(uint8_t drive, uint32_t mediaChanges, DosError& error) {
  uint32_t current = 0;
  auto medium = this->medium(drive, &current);
  error = DosError::None;
  if (!medium)
    error = DosError::DriveNotReady;
  else if (current != mediaChanges)
    error = DosError::InvalidDiskChange;
  return error == DosError::None ? medium : nullptr;
}

void DisketteDrives::revalidateAll() {
  for (Slot& open : slots_)
    if (open.medium) open.medium->revalidate();
}

DosStatus DisketteDrives::flushAll() {
  DosStatus first;
  for (Slot& open : slots_) {
    if (!open.medium) continue;
    DosStatus flushed = open.medium->flush();
    if (first.ok()) first = flushed;
  }
  return first;
}

}  // namespace zel
