#include "tools/keyval.h"

int main() {
  return zel::programMain("keyval", [](zel::Pc& pc) { zel::Keyval(pc).run(); });
}
