#include "files/filecm.h"

#include "programs/suite.h"

int zel::filecmMain(const ProgramStart& start) {
  std::string tail = commandTail(start);
  return programMain(start, "filecm", [&tail](Services& pc) { Filecm(pc, tail).run(); });
}
