/*
 * Keeps one open medium per diskette drive and opens it again when the machine's media change
 * count for that drive moves on. Callers get it through medium(), which compares the count stored
 * in the slot with the machine's. A change made to the image from outside is turned into a counted
 * media change, so the next medium() call takes the same path as a swapped diskette.
 */
#include "runtime/platform/floppy/diskettedrives.h"

namespace zel {

DisketteDrives::DisketteDrives(MachineState& machine, MediaHolds& holds) : machine_(machine), holds_(holds) {}

DisketteDrives::~DisketteDrives() { flushAll().ignore(); }  // nobody is left to hear of a failure

std::shared_ptr<DisketteMedium> DisketteDrives::medium(uint8_t drive, uint32_t* mediaChanges) {
  if (drive >= kDisketteDrives) return nullptr;
  Slot& open = slots_[drive];
  bool unchanged = open.medium && open.mediaChanges == readMediaChanges(machine_, drive);
  // A slot without a medium also comes here, so an empty drive is looked at again on each call.
  if (!unchanged) reopen(drive);
  if (mediaChanges) *mediaChanges = open.mediaChanges;
  return open.medium;
}

// The medium of what the drive holds now, the old one flushed and closed.
void DisketteDrives::reopen(uint8_t drive) {
  Slot& open = slots_[drive];
  DriveMedia now = readDriveMedia(machine_, drive);
  if (open.medium && open.mediaChanges != now.mediaChanges) {
    // The track map records formats made while the diskette was in the
    // drive; it still goes with the image.
    open.medium->flush().ignore();
    open.medium.reset();
  }
  if (now.kind != DriveKind::Diskette || now.path.empty() || open.medium) return;
  open.medium = DisketteMedium::open(now.path, now.writeProtected || !holds_.mayWrite(drive),
                                     machine_.disketteDrives[drive].type);
  open.mediaChanges = now.mediaChanges;
}

DosResult<std::shared_ptr<DisketteMedium>> DisketteDrives::mediumIfStill(uint8_t drive, uint32_t mediaChanges) {
  uint32_t current = 0;
  auto medium = this->medium(drive, &current);
  if (!medium) return DosFailure{DosError::DriveNotReady};
  // A caller that began at count 4 and finds 5 gets InvalidDiskChange, even though the new
  // diskette is readable.
  if (current != mediaChanges) return DosFailure{DosError::InvalidDiskChange};
  return {DosError::None, std::move(medium)};
}

void DisketteDrives::noticeChangesBehind(uint8_t drive, bool always) {
  if (drive >= kDisketteDrives) return;
  Slot& open = slots_[drive];
  if (!open.looks.due(always)) return;
  if (!open.medium || open.mediaChanges != readMediaChanges(machine_, drive) || !open.medium->changedBehind()) return;
  // Must come before the count moves: reopen() flushes the old medium, and its track map describes
  // the image as it was.
  open.medium->discardTrackMap();
  countMediaChange(machine_, drive, open.mediaChanges);
}

void DisketteDrives::revalidateAll() {
  for (Slot& open : slots_)
    if (open.medium) open.medium->revalidate();
}

DosStatus DisketteDrives::flushAll(bool looked) {
  DosStatus first;
  for (uint8_t drive = 0; drive < kDisketteDrives; ++drive) {
    if (!looked) noticeChangesBehind(drive);
    Slot& open = slots_[drive];
    if (!open.medium) continue;
    DosStatus flushed = open.medium->flush();
    // The first failure is kept, but the remaining drives are still flushed.
    if (first.ok()) first = flushed;
  }
  return first;
}

}  // namespace zel
