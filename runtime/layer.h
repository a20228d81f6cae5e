#pragma once
// Every header of the common runtime includes this one first. The runtime
// stands on the PC, never the other way round: the PC's own sources (built
// with ZELUT_PC_LAYER) cannot include it.
#ifdef ZELUT_PC_LAYER
#error "the PC includes the runtime above it: the PC's code must not depend on the runtime"
#endif
