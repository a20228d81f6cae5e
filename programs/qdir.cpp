#include "diskinfo/qdir.h"

#include "programs/suite.h"

int zel::qdirMain(const ProgramStart& start) {
  return programMain(start, "qdir", [](Services& pc) { Qdir(pc).run(); });
}
