#include "backup/rslarge.h"

int main() {
  return zel::programMain("rslarge", [](zel::Services& pc) { zel::Rslarge(pc).run(); });
}
