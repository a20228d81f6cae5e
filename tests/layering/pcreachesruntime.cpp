// A file of the PC that includes the runtime above it: it must not build.
#include "runtime/console.h"
#include "runtime/platform/pc.h"
