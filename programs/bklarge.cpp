#include "backup/bklarge.h"

int main() {
  return zel::programMain("bklarge", [](zel::Services& pc) { zel::Bklarge(pc).run(); });
}
