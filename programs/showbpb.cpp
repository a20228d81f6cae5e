#include "diskinfo/showbpb.h"

#include "programs/suite.h"

int zel::showbpbMain(const ProgramStart& start) {
  return programMain(start, "showbpb", [](Services& pc) { Showbpb(pc).run(); });
}
