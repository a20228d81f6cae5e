#include "diskette/fmtcopy.h"

#include "programs/suite.h"

int zel::fmtcopyMain(const ProgramStart& start) {
  return programMain(start, "fmtcopy", [](Services& pc) { Fmtcopy(pc).run(); });
}
