#include "diskette/fmtcopy.h"

int main() {
  return zel::programMain("fmtcopy", [](zel::Services& pc) { zel::Fmtcopy(pc).run(); });
}
