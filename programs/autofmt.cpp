#include "diskette/autofmt.h"

int main() {
  return zel::programMain("autofmt", [](zel::Services& pc) { zel::Autofmt(pc).run(); });
}
