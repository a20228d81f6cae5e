#include "runtime/platform/keyrecorder.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "runtime/platform/hostio/useroutput.h"

namespace zel {
namespace {

// The run's recording, when this process has it open: the descriptor must
// still be the file the run opened.
// A write that failed ends the recording; a key or change that a script
// cannot name (EILSEQ) is only left out.
bool recording(const MachineState& machine) {
  if (machine.recordFd < 0 || (machine.recordError != 0 && machine.recordError != EILSEQ)) return false;
  struct stat info {};
  return ::fstat(machine.recordFd, &info) == 0 && uint64_t(info.st_dev) == machine.recordDevice &&
         uint64_t(info.st_ino) == machine.recordInode;
}

void append(MachineState& machine, const std::string& text) {
  if (text.empty()) return;
  if (int error = writeIntoDescriptor(machine.recordFd, text)) machine.recordError = error;
}

// Line breaks, which a script ignores, after Enter and around media actions
// keep a recording readable.
bool endsLine(KeyPair key) { return key.character == '\r' && key.scanCode == 0x1C; }

// `path` inside the diskette box of the PC in `pcDirectory`: relative to it.
std::string boxRelative(const MachineState& machine, const std::string& path) {
  if (machine.pcDirectory[0] == 0) return path;
  std::string box = std::string(machine.pcDirectory) + "/diskettes/";
  bool inside = path.size() > box.size() && path.compare(0, box.size(), box) == 0;
  return inside ? path.substr(box.size()) : path;
}

}  // namespace

bool startKeyRecording(MachineState& machine, int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  machine.recordFd = fd;
  machine.recordError = 0;
  machine.recordDevice = uint64_t(info.st_dev);
  machine.recordInode = uint64_t(info.st_ino);
  return true;
}

void recordKeys(MachineState& machine, std::span<const KeyPair> keys) {
  if (keys.empty() || !recording(machine)) return;
  std::string text;
  for (KeyPair key : keys) {
    std::string typed = scriptTextOf(key);
    if (typed.empty()) machine.recordError = EILSEQ;
    text += typed;
    if (endsLine(key)) text += '\n';
  }
  append(machine, text);
}

void recordMediaAction(MachineState& machine, const MediaAction& action) {
  if (!recording(machine)) return;
  MediaAction written = action;
  written.path = boxRelative(machine, action.path);
  std::string text = scriptTextOf(written);
  // An image path no script can hold: the recording is told as incomplete.
  if (text.empty()) {
    machine.recordError = EILSEQ;
    return;
  }
  append(machine, "\n" + text + "\n");
}

}  // namespace zel
