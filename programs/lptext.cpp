#include "files/lptext.h"

#include "programs/suite.h"

int zel::lptextMain(const ProgramStart& start) {
  return programMain(start, "lptext", [](Services& pc) { Lptext(pc).run(); });
}
