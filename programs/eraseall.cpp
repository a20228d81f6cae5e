#include "tools/eraseall.h"

int main() {
  return zel::programMain("eraseall", [](zel::Services& pc) { zel::Eraseall(pc).run(); });
}
