#include "files/lpany.h"

#include "programs/suite.h"

int zel::lpanyMain(const ProgramStart& start) {
  return programMain(start, "lpany", [](Services& pc) { Lpany(pc).run(); });
}
