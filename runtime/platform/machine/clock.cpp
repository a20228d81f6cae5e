#include "runtime/platform/machine/clock.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace zel {
namespace {

int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

DosDateTime fromBrokenDown(const std::tm& tm, long nanoseconds) {
  DosDateTime moment;
  moment.year = static_cast<uint16_t>(tm.tm_year + 1900);
  moment.month = static_cast<uint8_t>(tm.tm_mon + 1);
  moment.day = static_cast<uint8_t>(tm.tm_mday);
  moment.dayOfWeek = static_cast<uint8_t>(tm.tm_wday);
  moment.hour = static_cast<uint8_t>(tm.tm_hour);
  moment.minute = static_cast<uint8_t>(tm.tm_min);
  moment.second = static_cast<uint8_t>(tm.tm_sec);
  moment.hundredths = static_cast<uint8_t>(nanoseconds / 10'000'000);
  return moment;
}

}  // namespace

DosDateTime dosNow(const MachineState& machine) {
  std::tm tm{};
  if (machine.testClock) {
    // The test clock's seconds count local time as if it were UTC, so the
    // host's time zone never shifts it.
    int64_t elapsedNs = monotonicNs() - machine.clockStartHostNs + machine.headlessClockNs;
    time_t seconds = static_cast<time_t>(machine.clockStartSeconds + elapsedNs / 1'000'000'000);
    gmtime_r(&seconds, &tm);
    return fromBrokenDown(tm, static_cast<long>(elapsedNs % 1'000'000'000));
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t skippedNs = now.tv_nsec + machine.headlessClockNs;
  now.tv_sec += static_cast<time_t>(skippedNs / 1'000'000'000);
  now.tv_nsec = static_cast<long>(skippedNs % 1'000'000'000);
  localtime_r(&now.tv_sec, &tm);
  return fromBrokenDown(tm, now.tv_nsec);
}

void afterClockRead(MachineState& machine, int64_t& lastReadHostNs) {
  if (machine.headless) {
    machine.headlessClockNs += kHeadlessClockStepNs;
    return;
  }
  int64_t now = monotonicNs();
  if (now - lastReadHostNs < kClockPollGapNs) {
    timespec pause{0, kClockPollPauseNs};
    nanosleep(&pause, nullptr);
    now = monotonicNs();
  }
  lastReadHostNs = now;
}

bool startTestClock(MachineState& machine, std::string_view moment) {
  std::tm tm{};
  char rest = 0;
  std::string text(moment);
  int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                           &tm.tm_min, &tm.tm_sec, &rest);
  if (fields != 6 || tm.tm_year < 1980 || tm.tm_year > 2099 || tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 ||
      tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
    return false;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  std::tm check = tm;
  time_t seconds = timegm(&check);
  if (check.tm_mday != tm.tm_mday) return false;  // 31 April and the like
  machine.testClock = 1;
  machine.clockStartSeconds = seconds;
  machine.clockStartHostNs = monotonicNs();
  return true;
}

uint16_t packDosTime(const DosDateTime& moment) {
  return static_cast<uint16_t>(moment.hour << 11 | moment.minute << 5 | moment.second / 2);
}

uint16_t packDosDate(const DosDateTime& moment) {
  return static_cast<uint16_t>((moment.year - 1980) << 9 | moment.month << 5 | moment.day);
}

}  // namespace zel
