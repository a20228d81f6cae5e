#include "backup/bkdir.h"

#include "programs/suite.h"

int zel::bkdirMain(const ProgramStart& start) {
  return programMain(start, "bkdir", [](Services& pc) { Bkdir(pc).run(); });
}
