#pragma once
// Headless input: keys and media actions from the key script held in the
// machine record, read from where the last program left off.
#include "runtime/platform/internals.h"
#include "runtime/platform/keyboard/keyscript.h"
#include "runtime/platform/keyboard/keysource.h"
#include "runtime/platform/machine/machine.h"

namespace zel {

class ScriptKeySource final : public KeySource {
 public:
  explicit ScriptKeySource(MachineState& machine);
  // The next key of the script; media actions before it take effect first.
  // Throws KeyScriptExhausted at the end of the script.
  KeyPair nextKey(const char* waitingFor) override;

 private:
  MachineState& machine_;
};

// Carries out a media action on the drive bay: the drive sees other media
// at its next access. False, and nothing changed, for a drive other than A:
// or B: or an image path too long for the machine record.
bool applyMediaAction(MachineState& machine, const MediaAction& action);

}  // namespace zel
