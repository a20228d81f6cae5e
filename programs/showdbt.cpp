#include "diskinfo/showdbt.h"

#include "programs/suite.h"

int zel::showdbtMain(const ProgramStart& start) {
  return programMain(start, "showdbt", [](Services& pc) { Showdbt(pc).run(); });
}
