#include "diskette/fmtcopy.h"

int main() {
  return zel::programMain("fmtcopy", [](zel::Pc& pc) { zel::Fmtcopy(pc).run(); });
}
