#pragma once
// dskcomp: compares the whole 360 KB diskette in drive A with the one in
// drive B, five cylinders at a time, and stops at the first difference;
// pair after pair while the more question is answered "y".
#include <array>

#include "base/nodiscard.h"
#include "diskette/transfer.h"
#include "diskinfo/volumename.h"
#include "runtime/runtime.h"

namespace zel {

class Dskcomp {
 public:
  explicit Dskcomp(Services& pc);
  // Asks for its two blocks (the program ends when DOS refuses either),
  // then runs passes until a key other than Enter at the start line or
  // other than "y" at the more question.
  [[noreturn]] void run();

 private:
  enum class ZEL_NODISCARD Outcome { Identical, ReadFailed, Different };

  // One pass; false when the program is to end.
  bool onePass();
  bool confirmStart();
  void lookUpVolume(uint8_t drive);
  Outcome compareDiskettes();
  // Five cylinders from batchStart_ on of `drive` (0 = A) into `block`,
  // the progress on `row`; false after a failed read (its line shown).
  bool readBatch(uint8_t drive, int block, uint8_t row);
  // True when the two blocks are equal; else the mismatch line is filled.
  bool blocksEqual();
  void showReadError(uint8_t drive, const DosServices::AbsoluteResult& result);
  bool askMore(Outcome outcome);
  [[noreturn]] void end();

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  TransferBuffer buffer_;
  TrackProgress progress_;
  std::array<std::array<char, 19>, 2> prefixes_{};  // drive A, drive B
  std::array<char, 58> errorLine_{};
  std::array<char, 53> mismatchLine_{};
  FindArea findArea_{};
  VolumeName volumeName_{};
  uint16_t batchStart_ = 0;
  uint8_t counter_ = 0;
  uint8_t startDrive_ = 0;
};

}  // namespace zel
