#pragma once
// fmtddhd: formats a diskette in drive A or B as DD (360 KB, 40 cylinders
// of 9 sectors) or HD (1.2 MB, 80 cylinders of 15 sectors), quick or
// standard, diskette after diskette until Esc at the drive question.
#include "base/nodiscard.h"
#include "diskette/formatdialogue.h"
#include "diskette/formatservices.h"
#include "runtime/runtime.h"

namespace zel {

class Fmtddhd {
 public:
  explicit Fmtddhd(Services& pc);
  // Runs passes until Esc at the drive question or a key other than Enter
  // at the re-try prompt.
  [[noreturn]] void run();

 private:
  enum class ZEL_NODISCARD PassEnd { NewPass, EndProgram };

  PassEnd onePass();
  void paintPass();
  void askType();
  // False when a cylinder failed (the loop stops there).
  bool formatAllCylinders();
  PassEnd outcome();
  PassEnd askRetry();

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  FormatServices format_;
  ProgressLine progress_;
  char typeLetter_ = ' ';  // "d" or "h"
  DisketteType type_ = DisketteType::DD;
  uint8_t cylinders_ = 40;
  uint8_t startDrive_ = 0;
};

}  // namespace zel
