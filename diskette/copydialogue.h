#pragma once
// What dskcopy and fmtcopy share: the start of the program, the painting
// of a pass (with the transfer buffer asked for on the first one), the
// input and output questions, the start line, the volume lookups, the copy
// itself, the more question and the end.
#include "diskette/transfer.h"
#include "diskinfo/volumename.h"
#include "runtime/runtime.h"

namespace zel {

inline constexpr char kCopyDone[] = " * successful disk copy ! more ? ( y or n ) :  ";

class CopyDialogue {
 public:
  // `banner` is the program's and outlives the dialogue; `wideProgress`
  // selects the 41-character progress form.
  CopyDialogue(Services& pc, const BannerVariant& banner, bool wideProgress);

  // The frame's start and the DOS default drive kept for the end.
  void start();
  // Fresh stamp, background, CR LF LF; on the first pass the transfer
  // buffer (the program ends when DOS refuses it); the banner (rows 2 to 8).
  void paintPass();
  // The input question (default A) and the output question (default B);
  // false on Esc at either.
  bool askDrives();
  // The three bracketed lines; true when the reply is Enter.
  bool confirmStart();
  // Makes `drive` the DOS default drive and looks up its volume name,
  // which is not shown.
  void lookUpVolume(uint8_t drive);
  // The batch loop from the input to the output drive; true on success.
  bool copyDiskette() { return transfer_.copyDiskette(); }
  // `question` after CR LF LF at column 3; true when the reply is "y".
  bool askMore(const char* question);
  // The start drive current again, the buffer given back, the caller's
  // screen back.
  [[noreturn]] void end();

  Services& pc() { return pc_; }
  Console& console() { return console_; }
  DisketteTransfer& transfer() { return transfer_; }
  uint8_t inputDrive() const { return transfer_.state().inputDrive; }
  uint8_t outputDrive() const { return transfer_.state().outputDrive; }

 private:
  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  TransferBuffer buffer_;
  DisketteTransfer transfer_;
  FindArea findArea_{};
  VolumeName volumeName_{};
  uint8_t startDrive_ = 0;
  bool firstPass_ = true;
};

}  // namespace zel
