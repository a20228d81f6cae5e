#pragma once
// The DOS clock: the host's local time, or a test clock that starts at a
// set moment and then runs at real speed.
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/platform/internals.h"
#include "runtime/platform/machine.h"

namespace zel {

struct DosDateTime {
  uint16_t year = 1980;
  uint8_t month = 1;
  uint8_t day = 1;
  uint8_t dayOfWeek = 0;  // 0 = Sunday
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

DosDateTime dosNow(const MachineState& machine);

// In a headless run every read of the time (INT 21h 2Ch) moves the DOS
// clock on by this much beyond real time: a program that waits by polling
// the clock sees its wait end after a few polls, and tests never sleep.
// Elsewhere the clock is real time.
inline constexpr int64_t kHeadlessClockStepNs = 10'000'000;
void advanceHeadlessClock(MachineState& machine);

// Starts the test clock at `moment` ("YYYY-MM-DD HH:MM:SS", local time).
// Returns false when the text is not such a moment.
bool startTestClock(MachineState& machine, std::string_view moment);

// Directory-entry forms of a moment.
uint16_t packDosTime(const DosDateTime& moment);
uint16_t packDosDate(const DosDateTime& moment);

}  // namespace zel
