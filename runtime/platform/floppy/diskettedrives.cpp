#include "runtime/platform/floppy/diskettedrives.h"

namespace zel {

DisketteDrives::DisketteDrives(MachineState& machine) : machine_(machine) {}

DisketteDrives::~DisketteDrives() { flushAll(); }

std::shared_ptr<DisketteMedium> DisketteDrives::medium(uint8_t drive) {
  if (drive >= kDisketteDrives) return nullptr;
  const DriveSlot& slot = machine_.drives[drive];
  Slot& open = slots_[drive];
  if (open.medium && open.mediaChanges != slot.mediaChanges) {
    open.medium->flush();
    open.medium.reset();
  }
  if (slot.kind != DriveKind::Diskette || slot.mediaPath[0] == 0) return nullptr;
  if (!open.medium) {
    open.medium = DisketteMedium::open(slot.mediaPath, slot.writeProtected != 0);
    open.mediaChanges = slot.mediaChanges;
  }
  return open.medium;
}

void DisketteDrives::revalidateAll() {
  for (Slot& open : slots_)
    if (open.medium) open.medium->revalidate();
}

void DisketteDrives::flushAll() {
  for (Slot& open : slots_)
    if (open.medium) open.medium->flush();
}

}  // namespace zel
