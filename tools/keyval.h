#pragma once
// keyval: shows the value the BIOS keyboard service returns for each key
// pressed, in hex and in decimal, the scan code too for extended keys.
#include "runtime/runtime.h"

namespace zel {

class Keyval {
 public:
  explicit Keyval(Services& pc);
  // Runs passes until a key other than Enter at the continue question.
  [[noreturn]] void run();

 private:
  void paintScreen();
  void showKeyValue(KeyPair key);
  void drawResultBox();
  bool askContinue();

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  char hexLine_[49] = "the hex value of the key pressed was   :  12  12";
  char decimalLine_[49] = "the ascii value of the key pressed was : 123 123";
};

}  // namespace zel
