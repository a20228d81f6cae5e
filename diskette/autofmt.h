#pragma once
// autofmt: standard formats of 360 KB diskettes, drive A and drive B in
// turn: after a diskette that formatted without error the next one is
// asked for in the other drive; after a re-try, in the same drive.
#include "base/nodiscard.h"
#include "diskette/formatdialogue.h"
#include "diskette/formatservices.h"
#include "runtime/runtime.h"

namespace zel {

class Autofmt {
 public:
  explicit Autofmt(Services& pc);
  // Runs passes until a key other than Enter at the insert prompt or at the
  // re-try prompt; the start drive is current again at the end.
  [[noreturn]] void run();

 private:
  enum class ZEL_NODISCARD PassEnd { NewPass, EndProgram };

  PassEnd onePass();
  void chooseDrive();
  void paintPass();
  bool askInsert();
  // False when a cylinder failed (the loop stops there).
  bool formatAllCylinders();
  PassEnd askRetry();

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  FormatServices format_;
  ProgressLine progress_;
  char driveLetter_ = ' ';
  uint8_t startDrive_ = 0;
  char insertPrompt_[32] = " * insert diskette in drive \" \"";
};

}  // namespace zel
