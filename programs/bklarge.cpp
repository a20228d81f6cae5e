#include "backup/bklarge.h"

#include "programs/suite.h"

int zel::bklargeMain(const ProgramStart& start) {
  return programMain(start, "bklarge", [](Services& pc) { Bklarge(pc).run(); });
}
