#include "diskette/autofmt.h"

int main() {
  return zel::programMain("autofmt", [](zel::Pc& pc) { zel::Autofmt(pc).run(); });
}
