#include "diskette/dskcopy.h"

#include "programs/suite.h"

int zel::dskcopyMain(const ProgramStart& start) {
  return programMain(start, "dskcopy", [](Services& pc) { Dskcopy(pc).run(); });
}
