#pragma once
// Recording a run's input as a key script (zelut run --record): every key
// the programs and the PC's notices read, in the order they read it, and
// the drive bay's changes to the diskettes, as the key script syntax of
// keyscript.h writes them. A key script typed by a headless run with the
// same media gives the same screen.
//
// The recording goes to a descriptor that the run opened and that every
// process of the run inherits (the machine record names it): each key is
// written the moment it is read, so what was typed before a program
// crashed, or was killed, is in the file already.
#include <span>
#include <vector>

#include "runtime/platform/internals.h"
#include "runtime/platform/keyboard/keyscript.h"
#include "runtime/platform/keyboard/keysource.h"
#include "runtime/platform/machine/machine.h"

namespace zel {

// Makes `fd` the run's recording; the descriptor stays the caller's. False,
// with errno set, when `fd` is no open file.
bool startKeyRecording(MachineState& machine, int fd);

// Appends `keys` to the recording, when the run records.
void recordKeys(MachineState& machine, std::span<const KeyPair> keys);
inline void recordKey(MachineState& machine, KeyPair key) { recordKeys(machine, std::span(&key, 1)); }

// Appends a media action carried out in the drive bay. An image in the
// PC's diskette box is written by its path inside the box, which a key
// script takes relative to the box; any other by its full path.
void recordMediaAction(MachineState& machine, const MediaAction& action);

// `keys` with each key it gives recorded: the keys the PC's notices read.
// Both outlive it.
class RecordedKeySource final : public KeySource {
 public:
  RecordedKeySource(MachineState& machine, KeySource& keys) : machine_(machine), keys_(keys) {}
  KeyPair nextKey(const char* waitingFor) override {
    KeyPair key = keys_.nextKey(waitingFor);
    recordKey(machine_, key);
    return key;
  }

 private:
  MachineState& machine_;
  KeySource& keys_;
};

}  // namespace zel
