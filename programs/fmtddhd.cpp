#include "diskette/fmtddhd.h"

int main() {
  return zel::programMain("fmtddhd", [](zel::Services& pc) { zel::Fmtddhd(pc).run(); });
}
