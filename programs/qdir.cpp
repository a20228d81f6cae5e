#include "diskinfo/qdir.h"

int main() {
  return zel::programMain("qdir", [](zel::Services& pc) { zel::Qdir(pc).run(); });
}
