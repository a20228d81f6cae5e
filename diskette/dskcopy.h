#pragma once
// dskcopy: copies a whole 360 KB diskette from the input drive to the
// output drive (A or B each, the same drive copies in place), diskette
// after diskette while the more question is answered "y". The output must
// already be formatted.
#include "diskette/copydialogue.h"

namespace zel {

class Dskcopy {
 public:
  explicit Dskcopy(Services& pc);
  // Passes until Esc at a drive question, a key other than Enter at the
  // start line or other than "y" at the more question.
  [[noreturn]] void run();

 private:
  // One pass; false when the program is to end.
  bool onePass();

  CopyDialogue dialogue_;
};

}  // namespace zel
