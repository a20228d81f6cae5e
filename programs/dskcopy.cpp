#include "diskette/dskcopy.h"

int main() {
  return zel::programMain("dskcopy", [](zel::Pc& pc) { zel::Dskcopy(pc).run(); });
}
