#include "files/lptext.h"

int main() {
  return zel::programMain("lptext", [](zel::Services& pc) { zel::Lptext(pc).run(); });
}
