#include "backup/bkdir.h"

int main() {
  return zel::programMain("bkdir", [](zel::Services& pc) { zel::Bkdir(pc).run(); });
}
