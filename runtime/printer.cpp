#include "runtime/printer.h"

#include <algorithm>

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
  for (int index = 0; index < kMaxPrintedBytes && text[index] != 0; ++index)
    pc_.dos().printerOutput(static_cast<uint8_t>(text[index]));
}

}  // namespace zel
