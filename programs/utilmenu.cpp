#include "launcher/utilmenu.h"

int main() {
  return zel::programMain("utilmenu", [](zel::Services& pc) { zel::Utilmenu(pc).run(); });
}
