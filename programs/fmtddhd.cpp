#include "diskette/fmtddhd.h"

#include "programs/suite.h"

int zel::fmtddhdMain(const ProgramStart& start) {
  return programMain(start, "fmtddhd", [](Services& pc) { Fmtddhd(pc).run(); });
}
