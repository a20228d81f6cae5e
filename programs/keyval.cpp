#include "tools/keyval.h"

int main() {
  return zel::programMain("keyval", [](zel::Services& pc) { zel::Keyval(pc).run(); });
}
