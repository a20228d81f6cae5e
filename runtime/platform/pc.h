#pragma once
// The PC of one program run: the BIOS and DOS services on one machine,
// shown on a display and fed by a key source. Programs see it only through
// the runtime's services facade (runtime/services.h).
#include <cstdint>
#include <memory>
#include <span>

#include "base/suiteprogram.h"
#include "runtime/platform/bios/bios.h"
#include "runtime/platform/dos/dos.h"
#include "runtime/platform/internals.h"
#include "runtime/platform/keyboard/keysource.h"
#include "runtime/platform/keyrecorder.h"
#include "runtime/platform/machine/machine.h"
#include "runtime/platform/media/mediahold.h"
#include "runtime/platform/printer.h"
#include "runtime/platform/terminal/display.h"

namespace zel {

class DisketteDrives;

class Pc {
 public:
  // `machine`, `display` and `keys` outlive the Pc. `machineFd` is the
  // descriptor of the machine record that a child started through EXEC
  // attaches to; -1 when the machine cannot be shared (EXEC then fails).
  // `suite`: the programs of this executable, which EXEC starts in a child
  // of it when no file on the drive answers their name.
  Pc(MachineState& machine, Display& display, KeySource& keys, int machineFd = -1,
     std::span<const SuiteProgram> suite = {});
  ~Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  MachineState& machine() { return machine_; }
  const MachineState& machine() const { return machine_; }
  Bios& bios() { return bios_; }
  Dos& dos() { return dos_; }
  Display& display() { return display_; }
  int machineFd() const { return machineFd_; }
  std::span<const SuiteProgram> suite() const { return suite_; }
  // The PC's holds on the images in its drives.
  MediaHolds& holds() { return holds_; }
  // The diskettes in A: and B:, shared by the BIOS and DOS services.
  DisketteDrives& diskettes() { return *diskettes_; }
  // LPT1, shared by the BIOS and DOS services.
  Printer& printer() { return printer_; }

  // The next key: from the type-ahead buffer, else from the key source
  // after the screen has been shown. The drive bay key opens the drive bay
  // (drivebay.h) and is never returned. A run that records its keys
  // (keyrecorder.h) records each key here as it comes from the source, and
  // the keys typed ahead when they go into the buffer.
  KeyPair nextKey(const char* waitingFor);
  // Moves the keys typed ahead at the key source into the BIOS type-ahead
  // buffer of the machine, as far as it has room (a full buffer drops the
  // rest, as the BIOS does), so that a child started now reads them.
  void storeTypedAhead();
  // Shows the screen now.
  void present();
  // Called during long work: shows the screen at most 60 times a second.
  void tick();

 private:
  MachineState& machine_;
  Display& display_;
  KeySource& keys_;
  RecordedKeySource noticeKeys_;  // the notices' keys, recorded as they are read
  int machineFd_ = -1;
  std::span<const SuiteProgram> suite_;
  MediaHolds holds_;  // before the drives, which ask it
  std::unique_ptr<DisketteDrives> diskettes_;
  Printer printer_;  // before dos_, whose end ends the print job
  Bios bios_;
  Dos dos_;
  int64_t lastPresentNs_ = 0;
};

ScreenView screenViewOf(const MachineState& machine);

}  // namespace zel
