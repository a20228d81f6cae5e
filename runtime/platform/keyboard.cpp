/*
 * Feeds the machine's keyboard from a script stored in MachineState. loadKeyScript copies the text
 * in and rewinds it; each nextKey parses on from the stored offset, applies the media actions it
 * meets and returns at the first key. When the script runs out, it throws with the caller's
 * waitingFor text.
 */
#include "runtime/platform/keyboard.h"

#include <cstdio>
#include <cstring>
#include <variant>

namespace zel {

ScriptKeySource::ScriptKeySource(MachineState& machine) : machine_(machine) {}

KeyPair ScriptKeySource::nextKey(const char* waitingFor) {
  std::string_view script(machine_.keyScript, machine_.keyScriptBytes);
  // The offset is passed by reference and lives in the machine, so the next call resumes after
  // this item.
  while (auto item = nextScriptItem(script, machine_.keyScriptOffset)) {
    if (const auto* key = std::get_if<KeyPair>(&*item)) return *key;
    applyMediaAction(machine_, std::get<MediaAction>(*item));
  }
  throw KeyScriptExhausted(waitingFor);
}

bool loadKeyScript(MachineState& machine, std::string_view script) {
  // Checked before anything is written: a refused script leaves the machine unchanged.
  if (script.size() > sizeof(machine.keyScript)) return false;
  std::memcpy(machine.keyScript, script.data(), script.size());
  machine.keyScriptBytes = static_cast<uint32_t>(script.size());
  machine.keyScriptOffset = 0;
  machine.headless = 1;
  return true;
}

void applyMediaAction(MachineState& machine, const MediaAction& action) {
  int drive = action.drive - 'A';
  if (drive < 0 || drive > 1) return;
  DriveSlot& slot = machine.drives[drive];
  switch (action.kind) {
    case MediaAction::Kind::Insert:
      std::snprintf(slot.mediaPath, sizeof(slot.mediaPath), "%s", action.path.c_str());
      // Counts even when the same path is inserted again.
      ++slot.mediaChanges;
      break;
    case MediaAction::Kind::Eject:
      slot.mediaPath[0] = 0;
      ++slot.mediaChanges;
      break;
    case MediaAction::Kind::ProtectOn:
    case MediaAction::Kind::ProtectOff:
      // Moving the write-protect tab means taking the diskette out.
      slot.writeProtected = action.kind == MediaAction::Kind::ProtectOn;
      ++slot.mediaChanges;
      break;
  }
}

}  // namespace zel
