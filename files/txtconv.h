#pragma once
// txtconv: copies a file between drives A to F, every byte that is not
// plain text turned into a blank on the way; the copy has the input's
// length. A full output diskette loses its partial copy and the whole file
// is converted again onto the next one.
#include <array>
#include <cstdint>
#include <span>

#include "base/nodiscard.h"
#include "files/filetransfer.h"
#include "runtime/runtime.h"

namespace zel {

inline constexpr int kTextBlockBytes = 8192;

// The byte written for each byte read: bell, backspace, tab, line feed,
// form feed, carriage return and 20h to 7Fh as they are, every other byte
// a blank.
// `into` holds at least as many bytes as `bytes`.
void convertToText(std::span<const uint8_t> bytes, uint8_t* into);

class Txtconv {
 public:
  explicit Txtconv(Services& pc);
  // Runs passes until a stop key; the start directory is current again at
  // the end.
  [[noreturn]] void run();

 private:
  PassEnd onePass();
  PassEnd refuseSameFile();
  // The conversion, again after each full diskette.
  PassEnd transfer();
  void showProgressPanel();
  // The progress panel and the block loop.
  WriteOutcome convertBlocks();
  PassEnd finishCopy();
  [[noreturn]] void end();

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  DirectoryContext context_;
  FileTransfer transfer_;
  std::array<uint8_t, kTextBlockBytes> input_{};
  std::array<uint8_t, kTextBlockBytes> output_{};
};

}  // namespace zel
