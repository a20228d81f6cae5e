#pragma once
// vollabel: shows the volume label of the diskette in drive A or B and
// renames it, or creates one where there is none, through extended FCBs.
#include <array>

#include "base/disklayout.h"
#include "runtime/runtime.h"

namespace zel {

inline constexpr int kExtendedFcbBytes = fcb::kExtendedBytes;  // FFh, five zeros, attribute, then the FCB
inline constexpr int kLabelBytes = 11;

class Vollabel {
 public:
  explicit Vollabel(Services& pc);
  // Runs passes until Esc at the drive prompt or a key other than "y" at
  // the more question; the start directory is current again at the end.
  [[noreturn]] void run();

 private:
  using ExtendedFcb = std::array<uint8_t, kExtendedFcbBytes>;

  // One pass; false when the program is to end.
  bool runPass();
  // True when a drive was chosen; ends the program on Esc.
  bool chooseDrive();
  void setDrive(uint8_t drive);
  void searchLabel();
  void showPresentLabel();
  // The new label from the user; false when Enter alone kept the label.
  bool askNewLabel();
  void renameLabel();
  void createLabel();
  // The done or failed message for `result`; a result that is neither
  // 00h nor FFh gets the other DOS result line.
  void showOutcome(uint8_t result, const char* done, const char* failed);
  void showOtherResult(uint8_t result);
  [[noreturn]] void end();

  Services& pc_;
  Console console_;
  Frame frame_;
  Banner banner_;
  DirectoryContext context_;
  ExtendedFcb searchFcb_{};
  ExtendedFcb createFcb_{};
  ExtendedFcb renameFcb_{};
  // After a successful search: an extended FCB image, the label at 8-18.
  ExtendedFcb transferArea_{};
  uint8_t searchResult_ = 0xFF;
  // "*  present volume label = " and the label field, NUL-terminated.
  std::array<char, 26 + kLabelBytes + 1> presentLine_{};
  std::array<char, kLabelBytes> newLabel_{};
  LineBuffer lineBuffer_{};
  bool keep_ = false;
  char errorLine_[24] = "*  error  = xx   ***\r\n\n";
};

}  // namespace zel
