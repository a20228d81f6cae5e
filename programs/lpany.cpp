#include "files/lpany.h"

int main() {
  return zel::programMain("lpany", [](zel::Services& pc) { zel::Lpany(pc).run(); });
}
