#include "diskette/dskcomp.h"

#include "programs/suite.h"

int zel::dskcompMain(const ProgramStart& start) {
  return programMain(start, "dskcomp", [](Services& pc) { Dskcomp(pc).run(); });
}
