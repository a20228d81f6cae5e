// A test-only program that prints through the runtime: the status test,
// the not-ready message, then the bytes of C:\PRINT.TXT one by one through
// DOS 05h. It says on the screen how many bytes it sent and waits for a
// key, so that a test sees whether a notice over its screen gave it back.
// With "kill" it dies by SIGKILL once it has sent them, before its end.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/runtime.h"

int main(int argc, char** argv) {
  bool kill = argc > 1 && std::strcmp(argv[1], "kill") == 0;
  return zel::programMain(zel::ProgramStart{argc, argv}, "testprint", [kill](zel::Services& pc) {
    zel::Console console(pc);
    zel::PrinterOutput printer(pc, console);
    if (printer.checkPrinter()) {
      printer.showPrinterError();
      return;
    }
    unsigned sent = 0;
    if (auto file = pc.dos().openFile("C:\\PRINT.TXT", zel::OpenMode::Read); file.ok()) {
      uint8_t buffer[512];
      for (;;) {
        auto read = pc.dos().readFile(file.value, buffer);
        if (!read.ok() || read.value == 0) break;
        for (uint16_t index = 0; index < read.value; ++index) pc.dos().printerOutput(buffer[index]);
        sent += read.value;
      }
      pc.dos().closeFile(file.value).ignore();  // only read: nothing to lose
    }
    if (kill) std::raise(SIGKILL);
    char text[48];
    std::snprintf(text, sizeof text, "testprint: %u bytes sent", sent);
    console.writeText(text);
    console.waitKey();
  });
}
