// A file of the PC that includes the runtime above it: it must not build.
#include "runtime/platform/pc.h"
#include "runtime/console.h"
