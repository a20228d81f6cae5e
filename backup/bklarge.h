#pragma once
// bklarge: copies one file from drive C to F onto a series of diskettes in
// drive A or B. When a diskette is full its piece is closed, the file is
// created again under the same name on the next diskette and the bytes
// that did not fit go there first; rslarge joins the pieces again.
#include "base/nodiscard.h"
#include "files/filetransfer.h"
#include "runtime/runtime.h"

namespace zel {

class Bklarge {
 public:
  explicit Bklarge(Services& pc);
  // Runs passes until a stop key; the start directory is current again at
  // the end.
  [[noreturn]] void run();

 private:
  PassEnd onePass();
  void showProgressPanel();
  // The block loop to the end of the input, over any number of diskettes.
  PassEnd copyBlocks();
  // The next-diskette rule after a short write: GoOn when the rest of the
  // block is on the next diskette (the caller shows the panel again and
  // reads on), Stop when the user ends the program, Failed when the pass
  // ends at the continue prompt.
  enum class Carry { GoOn, Stop, Failed };
  Carry nextDiskette();
  PassEnd finishCopy();
  PassEnd closeBothAndContinue();
  [[noreturn]] void end();

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  DirectoryContext context_;
  WorkBuffer buffer_;
  FileTransfer transfer_;
  uint16_t written_ = 0;    // the bytes of the block on the full diskette
  uint16_t remaining_ = 0;  // the rest, for the next diskette
};

}  // namespace zel
