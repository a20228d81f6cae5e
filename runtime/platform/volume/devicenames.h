#pragma once
// The names DOS gives to its character devices. Opened by name they reach
// the device, whatever the extension and in any directory; a file on a
// disk can never be opened under one, so host files named like a device
// are shown under a stand-in name.
#include <algorithm>
#include <array>
#include <string_view>

#include "runtime/platform/volume/volume.h"

namespace zel {

inline constexpr std::array<std::string_view, 12> kDeviceNames = {"CON",  "NUL",  "PRN",  "AUX",  "CLOCK$", "COM1",
                                                                  "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};

// The device the base of `name` names (the first 8 characters, the
// extension aside); empty when it is no device's.
inline std::string_view deviceNameOf(const FcbName& name) {
  std::string_view base(name.data(), 8);
  base = base.substr(0, base.find_last_not_of(' ') + 1);
  auto found = std::find(kDeviceNames.begin(), kDeviceNames.end(), base);
  return found == kDeviceNames.end() ? std::string_view{} : *found;
}

inline bool isDeviceName(const FcbName& name) { return !deviceNameOf(name).empty(); }

}  // namespace zel
