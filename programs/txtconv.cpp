#include "files/txtconv.h"

#include "programs/suite.h"

int zel::txtconvMain(const ProgramStart& start) {
  return programMain(start, "txtconv", [](Services& pc) { Txtconv(pc).run(); });
}
