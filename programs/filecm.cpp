#include "files/filecm.h"

int main(int argc, char** argv) {
  std::string tail = zel::commandTail(argc, argv);
  return zel::programMain("filecm", [&tail](zel::Services& pc) { zel::Filecm(pc, tail).run(); });
}
