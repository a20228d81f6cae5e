#pragma once
// The deliverables a PC can run: the utilities in the order of their menu
// codes, and the launcher.
#include <string_view>

#include "runtime/platform/session/defaultpc.h"

namespace zel {

inline constexpr std::string_view kLauncherName = "utilmenu";

inline bool isProgramName(std::string_view name) {
  if (name == kLauncherName) return true;
  for (std::string_view known : kUtilityNames)
    if (known == name) return true;
  return false;
}

}  // namespace zel
