// A program that drops a DOS result unseen: it must not build.
#include "runtime/runtime.h"

namespace zel {
void closeUnseen(Services& services, uint16_t handle) { services.dos().closeFile(handle); }
}  // namespace zel
