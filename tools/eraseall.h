#pragma once
// eraseall: deletes every file of the current directory of the diskette in
// drive A or B with one DOS call; naming the drive is the confirmation.
#include <array>

#include "base/disklayout.h"
#include "runtime/runtime.h"

namespace zel {

class Eraseall {
 public:
  explicit Eraseall(Services& pc);
  // Runs passes until Esc at the drive prompt or a key other than "y" at
  // the more question.
  [[noreturn]] void run();

 private:
  // One pass; false when the program is to end.
  bool runPass();
  // True when a drive was chosen; ends the program on Esc.
  bool chooseDrive();
  void eraseFiles();
  void showOtherResult(uint8_t result);

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  // A normal FCB: drive (1 = A, 2 = B), eleven "?" matching every name,
  // then zeros. It matches no hidden, system, label or directory entry.
  std::array<uint8_t, fcb::kNormalBytes> deleteFcb_{};
  char errorLine_[24] = "*  error  = xx   ***\r\n\n";
};

}  // namespace zel
