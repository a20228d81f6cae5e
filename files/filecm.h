#pragma once
// filecm: copies or moves one file between drives A to F through the work
// buffer, giving the copy the input's date and time; a full output diskette
// loses its partial copy and the whole file goes onto the next one. The
// input name may come on the command line.
#include <array>
#include <string>
#include <string_view>

#include "base/nodiscard.h"
#include "files/filetransfer.h"
#include "runtime/runtime.h"

namespace zel {

class Filecm {
 public:
  // `commandTail` as DOS gives it (see commandTail in runtime/program.h).
  Filecm(Services& pc, std::string_view commandTail);
  // Runs passes until a stop key; the start directory is current again at
  // the end.
  [[noreturn]] void run();

 private:
  enum class Operation { Copy, Move };

  void readCommandTail();
  PassEnd onePass();
  PassEnd commandLinePass();
  void paintPass();
  // From the open of the input (step 5 of a pass) on.
  PassEnd fromOpenInput();
  PassEnd refuseSameFile();
  void askOperation();
  void setOperationWord(const char* word);
  // The copy, again after each full diskette.
  PassEnd transfer();
  void showProgressPanel();
  // The progress panel and the block loop.
  WriteOutcome copyBlocks();
  PassEnd finishCopy();
  // The input's date and time onto the closed copy; false on a failure.
  bool stampCopy();
  void deleteInput();
  [[noreturn]] void end();

  Services& pc_;
  std::string commandTail_;
  Console console_;
  Frame frame_;
  Banner banner_;
  DirectoryContext context_;
  WorkBuffer buffer_;
  FileTransfer transfer_;
  Operation operation_ = Operation::Copy;
  bool commandLine_ = false;
  bool commandNameTooLong_ = false;
  FileStamp inputStamp_;  // the input's date and time, for its copy
  // "xxxx" at index 3 takes the operation word.
  std::array<char, 35> progressText_{" * xxxx of file is now executing  "};
  std::array<char, 30> endText_{" * successful xxxx of file : "};
};

}  // namespace zel
