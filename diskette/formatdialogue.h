#pragma once
// What the dialogues of the format programs share: their keys, prompts and
// the progress line.
#include <cstdint>
#include <cstring>

#include "runtime/format.h"

namespace zel {

inline constexpr uint8_t kEnterKey = 0x0D;

inline constexpr char kRetryPrompt[] = " * error(s) while formatting, press return for re-try ! : ";
inline constexpr char kWritingSystemArea[] = " * writing boot, fat, and directory sectors ! *";

// " * current drive = "a", current track = 12 * ": the drive letter at
// character 20, the cylinder right-aligned in characters 40 and 41.
class ProgressLine {
 public:
  void setDriveLetter(char letter) { text_[kDriveAt] = letter; }
  void blankDriveLetter() { text_[kDriveAt] = ' '; }
  void blankCylinder() { std::memcpy(text_ + kCylinderAt, "  ", 2); }
  // Digits only: a one-digit number keeps the blank before it.
  void setCylinder(uint8_t cylinder) { decimalWord(cylinder, text_ + kCylinderAt, 2); }
  const char* text() const { return text_; }

 private:
  static constexpr int kDriveAt = 20;
  static constexpr int kCylinderAt = 40;
  char text_[46] = " * current drive = \" \", current track =    * ";
};

}  // namespace zel
