// A test-only program for EXEC: changes what outlasts a program (the
// parameter table's sectors-per-track byte, DOS verify, the current
// directory), writes the table byte on the screen and ends; with "crash" it
// then dies by SIGKILL instead of ending.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "runtime/runtime.h"

int main(int argc, char** argv) {
  bool crash = argc > 1 && std::strcmp(argv[1], "crash") == 0;
  return zel::programMain(zel::ProgramStart{argc, argv}, "testchild", [crash](zel::Services& pc) {
    std::span<uint8_t> table = pc.dos().diskParameterTable();
    ++table[4];
    pc.dos().setVerify(true);
    pc.dos().changeDirectory("\\SUB").ignore();  // the test PC may have no SUB: the child then stays where it is
    char text[32];
    std::snprintf(text, sizeof text, "child: spt=%02X", table[4]);
    zel::Console console(pc);
    console.writeText(text);
    if (crash) std::raise(SIGKILL);
  });
}
