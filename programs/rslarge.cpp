#include "backup/rslarge.h"

#include "programs/suite.h"

int zel::rslargeMain(const ProgramStart& start) {
  return programMain(start, "rslarge", [](Services& pc) { Rslarge(pc).run(); });
}
