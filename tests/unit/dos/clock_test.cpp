// The DOS clock of a headless run: a wait that polls the time ends after a
// few polls, and what the programs write afterwards carries the later time.
#include "runtime/platform/machine/clock.h"

#include <gtest/gtest.h>

#include "tests/unit/dos/dostestutil.h"

namespace zel {
namespace {

int hundredthsOfDay(const DosTime& time) {
  return ((time.hour * 60 + time.minute) * 60 + time.second) * 100 + time.hundredths;
}

// Polls the clock as a program's pause does until `hundredths` have gone by;
// gives the number of polls.
int waitOnClock(Services& pc, int hundredths) {
  int start = hundredthsOfDay(pc.dos().getTime());
  int polls = 1;
  while (hundredthsOfDay(pc.dos().getTime()) - start < hundredths) ++polls;
  return polls;
}

TEST(HeadlessClock, AWaitOnTheClockEndsAfterAFewPollsAndTheClockHasMovedOn) {
  ZEL_REQUIRE_FAT_JUDGES();
  dostest::Image image;
  test::TestPc pc;
  dostest::insert(pc, 0, image.path());
  pc.machine().headless = 1;
  ASSERT_TRUE(startTestClock(pc.machine(), "1994-06-15 13:45:30"));
  EXPECT_LE(waitOnClock(pc.services(), 300), 301) << "three seconds in 10 ms steps";
  DosTime after = pc.services().dos().getTime();
  EXPECT_GE(hundredthsOfDay(after), hundredthsOfDay({13, 45, 33, 0}));
  EXPECT_LT(hundredthsOfDay(after), hundredthsOfDay({13, 45, 40, 0})) << "moved on by the wait, not more";

  auto handle = pc.services().dos().createFile("A:AFTER.TXT", 0);
  ASSERT_TRUE(handle.ok());
  uint16_t time = 0, date = 0;
  ASSERT_TRUE(pc.services().dos().fileDateTime(handle.value, DateTimeFunction::Get, time, date).ok());
  EXPECT_GE(time, packDosTime({1994, 6, 15, 3, 13, 45, 32, 0})) << "a new file carries the later time";
  EXPECT_TRUE(pc.services().dos().closeFile(handle.value).ok());
}

TEST(HeadlessClock, OnATerminalTheClockIsRealTimeAndAPollingWaitSleeps) {
  test::TestPc pc;
  pc.machine().headless = 0;
  // A tenth of a second of polling: every poll after the first within
  // 2 ms of the one before sleeps 1 ms, so a hundred or so polls at most.
  EXPECT_LE(waitOnClock(pc.services(), 10), 125);
  EXPECT_EQ(pc.machine().headlessClockNs, 0);
}

}  // namespace
}  // namespace zel
