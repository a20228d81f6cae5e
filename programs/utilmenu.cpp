#include "launcher/utilmenu.h"

#include "programs/suite.h"

int zel::utilmenuMain(const ProgramStart& start) {
  return programMain(start, "utilmenu", [](Services& pc) { Utilmenu(pc).run(); });
}
