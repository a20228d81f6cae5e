// A subsystem's file that sees the PC through the services facade alone:
// it builds.
#include "runtime/runtime.h"

namespace zel {
uint8_t driveOf(Services& services) { return services.dos().currentDrive(); }
}  // namespace zel
