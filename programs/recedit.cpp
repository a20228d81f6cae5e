#include "files/recedit.h"

#include "programs/suite.h"

int zel::receditMain(const ProgramStart& start) {
  return programMain(start, "recedit", [](Services& pc) { Recedit(pc).run(); });
}
