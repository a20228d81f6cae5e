// A subsystem's file that reaches past the services facade into the PC:
// it must not build.
#include "runtime/platform/pc.h"
#include "runtime/runtime.h"

namespace zel {
MachineState& machineOf(Pc& pc) { return pc.machine(); }
}  // namespace zel
