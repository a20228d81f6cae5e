#pragma once
// The DOS clock: the host's local time, or a test clock that starts at a
// set moment and then runs at real speed.
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/platform/internals.h"
#include "runtime/platform/machine/machine.h"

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

// What follows a read of the time (INT 21h 2Ch). In a headless run the
// DOS clock moves on by kHeadlessClockStepNs beyond real time: a program
// that waits by polling the clock sees its wait end after a few polls, and
// tests never sleep. On a terminal the clock is real time, and a read that
// comes within kClockPollGapNs of the one before (a program polling the
// clock) first sleeps kClockPollPauseNs, so that a wait does not take a
// whole processor. `lastReadHostNs` is the caller's record of its last read.
inline constexpr int64_t kHeadlessClockStepNs = 10'000'000;
inline constexpr int64_t kClockPollGapNs = 2'000'000;
inline constexpr long kClockPollPauseNs = 1'000'000;
void afterClockRead(MachineState& machine, int64_t& lastReadHostNs);

// Starts the test clock at `moment` ("YYYY-MM-DD HH:MM:SS", local time).
// Returns false when the text is not such a moment.
bool startTestClock(MachineState& machine, std::string_view moment);

// Directory-entry forms of a moment.
uint16_t packDosTime(const DosDateTime& moment);
uint16_t packDosDate(const DosDateTime& moment);

}  // namespace zel
