#include "tools/keyval.h"

#include "programs/suite.h"

int zel::keyvalMain(const ProgramStart& start) {
  return programMain(start, "keyval", [](Services& pc) { Keyval(pc).run(); });
}
