#pragma once
// fmtcopy: formats the output diskette as DD (all 40 cylinders and a fresh
// system area), then copies the input diskette onto it; diskette after
// diskette while the more question is answered "y". The input and output
// drives must differ: formatting the input would lose what is to be copied.
#include <array>

#include "diskette/copydialogue.h"
#include "diskette/formatservices.h"

namespace zel {

class Fmtcopy {
 public:
  explicit Fmtcopy(Services& pc);
  // DOS verify on once, then passes until Esc at a drive question, a key
  // other than Enter at the start line or other than "y" at the more
  // question.
  [[noreturn]] void run();

 private:
  // One pass; false when the program is to end.
  bool onePass();
  // Cylinder 0 prepared, 40 cylinders formatted, the system area written;
  // false at the first failure (nothing is copied then).
  bool formatOutput();
  bool formatAllCylinders();
  bool writeSystemArea();

  CopyDialogue dialogue_;
  FormatServices format_;
  std::array<char, 24> formattingPrefix_{};
};

}  // namespace zel
