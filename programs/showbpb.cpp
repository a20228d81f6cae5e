#include "diskinfo/showbpb.h"

int main() {
  return zel::programMain("showbpb", [](zel::Services& pc) { zel::Showbpb(pc).run(); });
}
