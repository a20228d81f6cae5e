#pragma once
// rslarge: joins the pieces that bklarge spread over a series of diskettes
// in drive A or B into one file on drive C to F, piece after piece in the
// order the user inserts the diskettes, until there are no more.
#include "base/nodiscard.h"
#include "files/filetransfer.h"
#include "runtime/runtime.h"

namespace zel {

class Rslarge {
 public:
  explicit Rslarge(Services& pc);
  // Runs passes until a stop key; the start directory is current again at
  // the end.
  [[noreturn]] void run();

 private:
  PassEnd onePass();
  void showProgressPanel();
  // The block loop over every piece of the series.
  PassEnd joinPieces();
  PassEnd outputFull();
  // After the end of a piece: Open when the next piece is open, Failed when
  // it could not be opened (the output closed), NoMore when the user has no
  // more diskettes.
  enum class NextPiece { Open, Failed, NoMore };
  NextPiece askNextPiece();
  PassEnd closeBothAndContinue();
  [[noreturn]] void end();

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  DirectoryContext context_;
  WorkBuffer buffer_;
  FileTransfer transfer_;
};

}  // namespace zel
