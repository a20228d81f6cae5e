#include "diskette/dskcopy.h"

int main() {
  return zel::programMain("dskcopy", [](zel::Services& pc) { zel::Dskcopy(pc).run(); });
}
