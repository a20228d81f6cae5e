#include "diskette/fmtddhd.h"

int main() {
  return zel::programMain("fmtddhd", [](zel::Pc& pc) { zel::Fmtddhd(pc).run(); });
}
