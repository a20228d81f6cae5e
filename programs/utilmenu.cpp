#include "launcher/utilmenu.h"

int main() {
  return zel::programMain("utilmenu", [](zel::Pc& pc) { zel::Utilmenu(pc).run(); });
}
