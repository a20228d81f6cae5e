#include "backup/bkhdisk.h"

int main() {
  return zel::programMain("bkhdisk", [](zel::Services& pc) { zel::Bkhdisk(pc).run(); });
}
