#pragma once
// Every header of the PC includes this one first. Only the PC itself, its
// runtime's implementation, the zelut command and the tests may include
// them (their build defines ZELUT_PC_INTERNALS); programs and subsystems
// see the PC through runtime/services.h, and reaching past it does not
// build.
#ifndef ZELUT_PC_INTERNALS
#error "the PC's internals are not for programs: include runtime/services.h (or runtime/runtime.h)"
#endif
