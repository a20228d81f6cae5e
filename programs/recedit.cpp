#include "files/recedit.h"

int main() {
  return zel::programMain("recedit", [](zel::Services& pc) { zel::Recedit(pc).run(); });
}
