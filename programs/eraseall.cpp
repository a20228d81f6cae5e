#include "tools/eraseall.h"

int main() {
  return zel::programMain("eraseall", [](zel::Pc& pc) { zel::Eraseall(pc).run(); });
}
