#include "files/txtconv.h"

int main() {
  return zel::programMain("txtconv", [](zel::Services& pc) { zel::Txtconv(pc).run(); });
}
