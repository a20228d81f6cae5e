#include "diskette/dskcomp.h"

int main() {
  return zel::programMain("dskcomp", [](zel::Services& pc) { zel::Dskcomp(pc).run(); });
}
