#pragma once
// The machine: every piece of PC state that outlives one program. It is one
// fixed-layout record in shared memory, so that a program started through
// EXEC attaches to its parent's machine and hands it back changed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/machinestate.h"
#include "runtime/platform/internals.h"

namespace zel {

// One drive's media as one consistent reading of the record.
struct DriveMedia {
  DriveKind kind = DriveKind::Absent;
  bool writeProtected = false;
  uint32_t mediaChanges = 0;
  std::string path;  // empty: no media
};

// The media of `drive` (0 = A), never half of a change made meanwhile.
DriveMedia readDriveMedia(const MachineState& machine, int drive);

// The media-change count of `drive` alone: cheap enough for every transfer.
// When it moved, readDriveMedia tells what is in the drive now.
uint32_t readMediaChanges(const MachineState& machine, int drive);

// Runs `change` on the drive slots while no reader can see a change in
// progress and no other writer (in any process) changes them. A writer that
// died in the middle of a change does not block the others for longer than
// a moment.
template <typename Change>
void changeDriveMedia(MachineState& machine, Change&& change);

// The key script that follows the record of a Machine's mapping. Only a
// record mapped by Machine has one: a copy of the struct holds none.
std::string_view keyScriptOf(const MachineState& machine);

// Counts other media into `drive` when it still holds the media of count
// `mediaChanges`: what is cached of it is out of date (its image changed
// behind the PC), as after a diskette taken out and put back.
void countMediaChange(MachineState& machine, int drive, uint32_t mediaChanges);

// True when `path` fits a host-path field of the record (kHostPathBytes with
// its final NUL). Paths are never cut: one that does not fit is refused.
inline bool fitsHostPath(std::string_view path) { return path.size() < size_t{kHostPathBytes}; }

// Copies `path` into a host-path field; false (the field unchanged) when it
// does not fit.
bool setHostPath(char (&field)[kHostPathBytes], std::string_view path);

// `to` becomes `from`, all but the media lock of `to`, which a copy must
// never overwrite while other processes use it.
void copyMachineState(MachineState& to, const MachineState& from);

namespace detail {
uint32_t lockDriveMedia(MachineState& machine);
void unlockDriveMedia(MachineState& machine, uint32_t held);
}  // namespace detail

template <typename Change>
void changeDriveMedia(MachineState& machine, Change&& change) {
  uint32_t held = detail::lockDriveMedia(machine);
  try {
    change(machine.drives);
  } catch (...) {
    detail::unlockDriveMedia(machine, held);
    throw;
  }
  detail::unlockDriveMedia(machine, held);
}

// Owns the mapping of one MachineState.
class Machine {
 public:
  // A new machine in memory that a child process can attach to (a memfd).
  static std::unique_ptr<Machine> create();
  // The machine a parent shares through `fd`; throws std::runtime_error
  // when `fd` holds no machine record of this build's layout. Counts the
  // attachment in the record unless `observer` (a tool such as `zelut
  // insert` that only looks in). The Machine owns `fd` from then on.
  static std::unique_ptr<Machine> attach(int fd, bool observer = false);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  MachineState& state() { return *state_; }
  const MachineState& state() const { return *state_; }
  // Puts `script` (at most kKeyScriptBytes) after the record, which grows to
  // hold it, and makes the machine headless. Throws std::runtime_error when
  // the record cannot grow (a file-size limit below the script's length).
  // Done before any other process attaches.
  void loadKeyScript(std::string_view script);
  // The file descriptor a child inherits to attach; -1 when not shareable.
  int shareFd() const { return fd_; }

 private:
  Machine(MachineState* state, int fd, size_t mappedBytes);
  MachineState* state_;
  int fd_;
  size_t mappedBytes_;
};

}  // namespace zel
