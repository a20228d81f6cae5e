#include "diskette/dskcomp.h"

int main() {
  return zel::programMain("dskcomp", [](zel::Pc& pc) { zel::Dskcomp(pc).run(); });
}
