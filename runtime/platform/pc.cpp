#include "runtime/platform/pc.h"

#include <algorithm>
#include <ctime>

#include "runtime/platform/drivebay.h"
#include "runtime/platform/floppy/diskettedrives.h"
#include "runtime/platform/notice.h"

namespace zel {
namespace {

constexpr int64_t kFrameIntervalNs = 1'000'000'000 / 60;

int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

ScreenView screenViewOf(const MachineState& machine) {
  ScreenView view;
  view.text = machine.textMemory;
  view.cursorRow = machine.cursorRow;
  view.cursorColumn = machine.cursorColumn;
  view.cursorStart = machine.cursorStart;
  view.cursorEnd = machine.cursorEnd;
  view.borderColour = machine.borderColour;
  view.blink = (machine.modeControl & kBlinkBit) != 0;
  view.bellCount = machine.bellCount;
  return view;
}

Pc::Pc(MachineState& machine, Display& display, KeySource& keys, int machineFd, std::span<const SuiteProgram> suite)
    : machine_(machine),
      display_(display),
      keys_(keys),
      noticeKeys_(machine, keys),
      machineFd_(machineFd),
      suite_(suite),
      holds_(machine, machineFd),
      diskettes_(std::make_unique<DisketteDrives>(machine, holds_)),
      printer_(machine),
      bios_(*this),
      dos_(*this) {
  printer_.setNotice(
      [this](const std::string& words) { showNotice(machine_, display_, noticeKeys_, "Printer", words); });
  printer_.setQuestion([this](const std::string& words) {
    return askNotice(machine_, display_, noticeKeys_, "Printer", words, "W: wait for it    D: drop the print job",
                     std::string{Printer::kWait, Printer::kDrop});
  });
  holds_.setNotice([this](const std::string& title, const std::string& words) {
    showNotice(machine_, display_, noticeKeys_, title, words);
  });
  holds_.update();  // the images in the drives are this PC's while it runs
}

Pc::~Pc() = default;

KeyPair Pc::nextKey(const char* waitingFor) {
  if (machine_.typeAheadCount > 0) {
    KeyPair key = machine_.typeAhead[0];
    std::copy(machine_.typeAhead + 1, machine_.typeAhead + machine_.typeAheadCount, machine_.typeAhead);
    --machine_.typeAheadCount;
    return key;
  }
  printer_.flush();
  for (;;) {
    present();
    KeyPair key = keys_.nextKey(waitingFor);
    if (key != kDriveBayKey) {
      recordKey(machine_, key);
      return key;
    }
    DriveBay(machine_, display_, keys_).open();
  }
}

void Pc::storeTypedAhead() {
  uint8_t first = machine_.typeAheadCount;
  for (KeyPair key : keys_.takeTypedAhead())
    if (machine_.typeAheadCount < kTypeAheadKeys) machine_.typeAhead[machine_.typeAheadCount++] = key;
  // The keys the buffer took, which the programs read from it; the rest are
  // lost on the PC, and so are not typed in a replay either.
  recordKeys(machine_, std::span(machine_.typeAhead + first, machine_.typeAheadCount - first));
}

void Pc::present() {
  display_.present(screenViewOf(machine_));
  lastPresentNs_ = monotonicNs();
}

void Pc::tick() {
  if (monotonicNs() - lastPresentNs_ >= kFrameIntervalNs) present();
}

}  // namespace zel
