#pragma once
// How often a drive looks at its image for changes made from outside. A
// busy program makes DOS and BIOS calls microseconds apart; looking at the
// image (a stat, and a finely stamped next write) at each would cost more
// than the calls. A change made from outside while the PC waits (for a
// key, on its clock, for a child) is seen at the next call.
#include <time.h>

#include <cstdint>

namespace zel {

class LookHold {
 public:
  // True when a look is due: `always`, or a millisecond since the last one.
  // A look that is due counts as made.
  bool due(bool always) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t nowNs = int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    if (!always && nowNs - lookedNs_ < kHoldsNs) return false;
    lookedNs_ = nowNs;
    return true;
  }

 private:
  static constexpr int64_t kHoldsNs = 1'000'000;
  int64_t lookedNs_ = INT64_MIN / 2;  // never looked
};

}  // namespace zel
