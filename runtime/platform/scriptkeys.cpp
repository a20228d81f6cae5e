/*
 * Feeds a headless run from the key script in the machine record and carries out the media actions
 * in it. loadKeyScript comes first, as it sets the length and rewinds the offset; nextKey then
 * reads on from the offset, applying media actions on the way to the next key. applyMediaAction
 * also serves the drive bay, and makes its checks before it touches a drive.
 */
#include "runtime/platform/scriptkeys.h"

#include <cstdio>
#include <cstring>
#include <variant>

#include "runtime/platform/session/pcconfig.h"

namespace zel {

ScriptKeySource::ScriptKeySource(MachineState& machine) : machine_(machine) {}

KeyPair ScriptKeySource::nextKey(const char* waitingFor) {
  std::string_view script(machine_.keyScript, machine_.keyScriptBytes);
  while (auto item = nextScriptItem(script, machine_.keyScriptOffset)) {
    if (const auto* key = std::get_if<KeyPair>(&*item)) return *key;
    // A script is validated before it runs, and so every action fits.
    (void)applyMediaAction(machine_, std::get<MediaAction>(*item));
  }
  throw KeyScriptExhausted(waitingFor);
}

bool loadKeyScript(MachineState& machine, std::string_view script) {
  // The script is held by its length, without a closing zero, so it may fill the buffer to the
  // last byte.
  if (script.size() > sizeof(machine.keyScript)) return false;
  std::memcpy(machine.keyScript, script.data(), script.size());
  machine.keyScriptBytes = static_cast<uint32_t>(script.size());
  machine.keyScriptOffset = 0;
  machine.headless = 1;
  return true;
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
