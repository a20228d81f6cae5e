#include "tools/vollabel.h"

int main() {
  return zel::programMain("vollabel", [](zel::Services& pc) { zel::Vollabel(pc).run(); });
}
