#include "diskette/fmt360.h"

#include "programs/suite.h"

int zel::fmt360Main(const ProgramStart& start) {
  return programMain(start, "fmt360", [](Services& pc) { Fmt360(pc).run(); });
}
