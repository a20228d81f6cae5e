#include "diskinfo/showdbt.h"

int main() {
  return zel::programMain("showdbt", [](zel::Services& pc) { zel::Showdbt(pc).run(); });
}
