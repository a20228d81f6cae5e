#include "backup/bkhdisk.h"

#include "programs/suite.h"

int zel::bkhdiskMain(const ProgramStart& start) {
  return programMain(start, "bkhdisk", [](Services& pc) { Bkhdisk(pc).run(); });
}
