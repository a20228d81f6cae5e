#pragma once
// DOS packed dates and times in local time, from and to host seconds.
#include <cstdint>
#include <ctime>

#include "runtime/platform/internals.h"

namespace zel {

struct PackedDateTime {
  uint16_t time = 0;  // hours<<11 | minutes<<5 | seconds/2
  uint16_t date = 0;  // (year-1980)<<9 | month<<5 | day
};

// Local time of `seconds`, rounded down to 2 seconds; before 1980 gives
// 1980-01-01 00:00:00, after 2107 gives 2107-12-31 23:59:58.
PackedDateTime dosDateTimeOf(time_t seconds);
// Host seconds of a DOS date and time read as local time.
time_t secondsOf(PackedDateTime value);

}  // namespace zel
