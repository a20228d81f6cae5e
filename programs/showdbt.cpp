#include "diskinfo/showdbt.h"

int main() {
  return zel::programMain("showdbt", [](zel::Pc& pc) { zel::Showdbt(pc).run(); });
}
