#include "tools/vollabel.h"

#include "programs/suite.h"

int zel::vollabelMain(const ProgramStart& start) {
  return programMain(start, "vollabel", [](Services& pc) { Vollabel(pc).run(); });
}
