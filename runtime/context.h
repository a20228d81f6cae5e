#pragma once
// The drive and directory that were current when a program started,
// recorded at start and made current again right before it ends.
#include <array>
#include <cstdint>
#include <string_view>

#include "base/machinestate.h"
#include "runtime/layer.h"

namespace zel {

class Services;
class Console;

// The message a program shows when DOS cannot report the current
// directory, written after "\r\n\n" with no indent; kept as a constant in
// the program's own file. An empty message does not build.
struct DirectoryContextVariant {
  consteval explicit DirectoryContextVariant(std::string_view pathError) : pathError(pathError) {
    if (pathError.empty()) throw "a directory context says when the path is unknown";
  }

  std::string_view pathError;
};

// The message of the backup and file transfer programs.
inline constexpr DirectoryContextVariant kTransferContext{" <= current directory path error =>  \r\n\n"};

// "X:\" and the whole current directory DOS reports (up to 63 characters),
// then zeros.
inline constexpr int kStartPathBytes = 3 + kDosPathBytes;

class DirectoryContext {
 public:
  // `variant` outlives the context.
  DirectoryContext(Services& pc, Console& console, const DirectoryContextVariant& variant);

  // Records the current drive and its current directory. When DOS cannot
  // report the directory, shows the path error message and keeps the
  // earlier start path.
  void saveDirectory();
  // Selects the start drive and changes to the start path; neither
  // outcome is looked at.
  void restoreDirectory();

  uint8_t startDrive() const { return startDrive_; }  // 0 = A
  // The start path, NUL-terminated.
  const char* startPath() const { return startPath_.data(); }

 private:
  Services& pc_;
  Console& console_;
  const DirectoryContextVariant& variant_;
  uint8_t startDrive_ = 2;
  std::array<char, kStartPathBytes> startPath_{};
  std::array<char, kDosPathBytes> workArea_{};
};

// True when `first`, a DOS name on drive `firstDrive` (0 = A), and
// `second` on `secondDrive` name one file or directory: the same drive and
// the same text, or one canonical name from DOS 60h, which names a medium
// by one drive however many drives stand for it (one host folder, folders
// one inside another, one image). Each name is resolved with its own drive
// current; `secondDrive` stays current.
bool namesOnePlace(Services& pc, uint8_t firstDrive, const char* first, uint8_t secondDrive, const char* second);

}  // namespace zel
