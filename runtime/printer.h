#pragma once
// Printer output: the status test before a print run, the not-ready
// message, and text sent to the printer on the first parallel port.
#include <array>
#include <cstdint>

#include "runtime/layer.h"

namespace zel {

class Services;
class Console;

inline constexpr uint8_t kPrinterReadyStatus = 0x90;  // not busy, selected

// The two characters at kPrinterCodeField receive the status as hex digits.
inline constexpr char kPrinterErrorTemplate[] = "* Printer Error ! - Error Code = xx, Press any key to Terminate.";
inline constexpr int kPrinterCodeField = 33;
inline constexpr char kPrinterCodesLine[] = "* Error Codes :  08 = Offline, 28 = Out of paper, C8 = Power off";
inline constexpr int kMaxPrintedBytes = 512;

class PrinterOutput {
 public:
  // Both outlive the printer output.
  PrinterOutput(Services& pc, Console& console);

  // Reads the status of printer 0 (INT 17h 02h). Not 90h: sets the printer
  // error flag and writes the status into the error line's code field,
  // which keeps it until the next failed test. Returns the flag.
  bool checkPrinter();
  // The error line and the explanation line, each after "\r\n\n" and the
  // indent; then waits for any key. The caller ends its print run.
  void showPrinterError();
  // The characters of the NUL-terminated `text` to the printer with DOS
  // 05h, up to the NUL or 512 characters.
  void printText(const char* text);

  bool printerError() const { return printerError_; }
  const char* errorLine() const { return errorLine_.data(); }

 private:
  Services& pc_;
  Console& console_;
  bool printerError_ = false;
  std::array<char, sizeof(kPrinterErrorTemplate)> errorLine_{};
};

}  // namespace zel
