#include "diskette/fmt360.h"

int main() {
  return zel::programMain("fmt360", [](zel::Services& pc) { zel::Fmt360(pc).run(); });
}
