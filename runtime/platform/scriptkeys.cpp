#include "runtime/platform/scriptkeys.h"

#include <cstdio>
#include <cstring>
#include <variant>

#include "runtime/platform/session/mediapath.h"
#include "runtime/platform/session/pcconfig.h"

namespace zel {

namespace {

// An {insert} names its image as the box does: a bare name is a diskette in
// the box, a relative path lies in the box too, and neither the PC's own
// files nor an image in the other drive can go in.
MediaAction resolvedScriptAction(const MachineState& machine, MediaAction action) {
  if (action.kind != MediaAction::Kind::Insert) return action;
  action.path = resolveMediaPath(pcFilesOf(machine), action.path, MediaBase::DisketteBox);
  DriveMediaPaths drives;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    DriveMedia media = readDriveMedia(machine, drive);
    drives[drive] = {media.path, media.writeProtected};
  }
  refuseImageInTwoDrives(drives, action.drive - 'A', action.path, protectedInPc(machine.pcDirectory, action.path));
  return action;
}

}  // namespace

ScriptKeySource::ScriptKeySource(MachineState& machine) : machine_(machine) {}

KeyPair ScriptKeySource::nextKey(const char* waitingFor) {
  std::string_view script = keyScriptOf(machine_);
  while (auto item = nextScriptItem(script, machine_.keyScriptOffset)) {
    if (const auto* key = std::get_if<KeyPair>(&*item)) return *key;
    const MediaAction& action = std::get<MediaAction>(*item);
    try {
      // A script is validated before it runs, and so every action fits.
      (void)applyMediaAction(machine_, resolvedScriptAction(machine_, action));
    } catch (const PcError& refused) {
      // Only an insert is refused (its image changed since the script was
      // checked, or is in the other drive now): the drive keeps what it had.
      std::fprintf(stderr, "key script: {insert %c:} refused: %s\n", action.drive, refused.what());
    }
  }
  throw KeyScriptExhausted(waitingFor);
}

bool applyMediaAction(MachineState& machine, const MediaAction& action) {
  // 'A' becomes 0 and 'B' becomes 1, the index into the drive slots.
  int drive = action.drive - 'A';
  if (drive < 0 || drive >= kDisketteDrives) return false;
  if (action.kind == MediaAction::Kind::Insert && !fitsHostPath(action.path)) return false;
  // The write-protect tab is the diskette's own: it comes with the image.
  bool insertProtected = action.kind == MediaAction::Kind::Insert && protectedInPc(machine.pcDirectory, action.path);
  changeDriveMedia(machine, [&](DriveSlot* drives) {
    DriveSlot& slot = drives[drive];
    switch (action.kind) {
      case MediaAction::Kind::Insert:
        setHostPath(slot.mediaPath, action.path);
        slot.writeProtected = insertProtected;
        break;
      case MediaAction::Kind::Eject:
        // An empty path is how the slot says that no diskette is in.
        slot.mediaPath[0] = 0;
        break;
      case MediaAction::Kind::ProtectOn:
      case MediaAction::Kind::ProtectOff:
        // Moving the write-protect tab means taking the diskette out.
        slot.writeProtected = action.kind == MediaAction::Kind::ProtectOn;
        break;
    }
    // Raised for a move of the tab too, which counts as a change of media.
    ++slot.mediaChanges;
  });
  return true;
}

}  // namespace zel
