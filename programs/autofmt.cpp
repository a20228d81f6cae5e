#include "diskette/autofmt.h"

#include "programs/suite.h"

int zel::autofmtMain(const ProgramStart& start) {
  return programMain(start, "autofmt", [](Services& pc) { Autofmt(pc).run(); });
}
