#pragma once
// fmt360: formats a 360 KB diskette in drive A or B, quick (cylinder 0 and
// a fresh system area) or standard (all 40 cylinders, then the system
// area), diskette after diskette until Esc at the drive question.
#include "base/nodiscard.h"
#include "diskette/formatdialogue.h"
#include "diskette/formatservices.h"
#include "runtime/runtime.h"

namespace zel {

class Fmt360 {
 public:
  explicit Fmt360(Services& pc);
  // Runs passes until Esc at the drive question or a key other than Enter
  // at the re-try prompt; the start drive is current again at the end.
  [[noreturn]] void run();

 private:
  enum class ZEL_NODISCARD PassEnd { NewPass, EndProgram };

  PassEnd onePass();
  void paintPass();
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
  uint8_t startDrive_ = 0;
};

}  // namespace zel
