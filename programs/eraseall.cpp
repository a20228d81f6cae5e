#include "tools/eraseall.h"

#include "programs/suite.h"

int zel::eraseallMain(const ProgramStart& start) {
  return programMain(start, "eraseall", [](Services& pc) { Eraseall(pc).run(); });
}
