#pragma once
// The names DOS gives to its character devices. Opened by name they reach
// the device, whatever the extension and in any directory; a file on a
// disk can never be opened under one, so host files named like a device
// are shown under a stand-in name.
#include <algorithm>
#include <array>
#include <string_view>

#include "runtime/platform/dos/volume.h"

namespace zel {

inline constexpr std::array<std::string_view, 12> kDeviceNames = {"CON",  "NUL",  "PRN",  "AUX",  "CLOCK$", "COM1",
                                                                  "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};

// True when the base of `name` (the first 8 characters, the extension
// aside) is a device's.
inline bool isDeviceName(const FcbName& name) {
  std::string_view base(name.data(), 8);
  base = base.substr(0, base.find_last_not_of(' ') + 1);
  return std::find(kDeviceNames.begin(), kDeviceNames.end(), base) != kDeviceNames.end();
}

}  // namespace zel
