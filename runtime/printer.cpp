#include "runtime/printer.h"

#include <algorithm>
#include <cstring>

#include "runtime/console.h"
#include "runtime/format.h"
#include "runtime/services.h"

namespace zel {

PrinterOutput::PrinterOutput(Services& pc, Console& console) : pc_(pc), console_(console) {
  std::copy(std::begin(kPrinterErrorTemplate), std::end(kPrinterErrorTemplate), errorLine_.begin());
}

bool PrinterOutput::checkPrinter() {
  printerError_ = false;
  uint8_t status = pc_.bios().printerStatus(0);
  if (status != kPrinterReadyStatus) {
    printerError_ = true;
    std::array<char, 2> code = hexByte(status);
    std::copy(code.begin(), code.end(), errorLine_.begin() + kPrinterCodeField);
  }
  return printerError_;
}

void PrinterOutput::showPrinterError() {
  console_.showMessageLine("\r\n\n", errorLine_.data());
  console_.showMessageLine("\r\n\n", kPrinterCodesLine);
  console_.waitKey();
}

void PrinterOutput::printText(const char* text) {
  size_t length = strnlen(text, kMaxPrintedBytes);
  pc_.dos().printerOutput(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text), length));
}

}  // namespace zel
