#include "tools/vollabel.h"

int main() {
  return zel::programMain("vollabel", [](zel::Pc& pc) { zel::Vollabel(pc).run(); });
}
