#include "tools/eraseall.h"

#include <algorithm>

namespace zel {
namespace {

constexpr BannerVariant kBanner{"", 5, false, 40, 4, "Erase All Files on Drive A or B", "\r\n\n"};
constexpr uint8_t kFcbSuccess = fcb::kSuccess, kFcbFailure = fcb::kFailure;
constexpr int kFcbDrive = fcb::kDrive, kFcbName = fcb::kName, kFcbNameBytes = fcb::kNameBytes;
constexpr int kErrorField = 12;  // "xx" in the error line

constexpr char kDrivePrompt[] = "*  which drive - a or b ( esc to stop ) :  ";
constexpr char kEraseDone[] = "*  successful erase !  more ( y or n ) :  ";
constexpr char kEraseFailed[] = "*  un-successful erase !  more ( y or n ) :  ";

}  // namespace

Eraseall::Eraseall(Services& pc) : pc_(pc), console_(pc), frame_(pc, console_), banner_(kBanner) {
  std::fill_n(deleteFcb_.begin() + kFcbName, kFcbNameBytes, '?');
}

void Eraseall::run() {
  frame_.saveScreen();
  frame_.readColourConfig();
  frame_.keepCursorShape();
  while (runPass()) {
  }
  frame_.exitProgram();
}

bool Eraseall::runPass() {
  frame_.paintBackground();
  frame_.stampBanner(banner_);
  deleteFcb_[kFcbDrive] = 1;
  frame_.showBanner(banner_);
  // A key that names no drive starts a fresh pass, with nothing deleted and no more question.
  if (!chooseDrive()) return true;
  eraseFiles();
  return console_.readReply() == 'y';
}

bool Eraseall::chooseDrive() {
  console_.showMessageLine("\r\n", kDrivePrompt);
  uint8_t reply = console_.readReply();
  if (reply == kEsc) frame_.exitProgram();
  if (reply == 'a') deleteFcb_[kFcbDrive] = 1;
  if (reply == 'b') deleteFcb_[kFcbDrive] = 2;
  return reply == 'a' || reply == 'b';
}

void Eraseall::eraseFiles() {
  // DOS also returns the failure code when no file matches, so an empty directory gets the
  // un-successful message.
  uint8_t result = pc_.dos().fcbDelete(deleteFcb_);
  if (result == kFcbSuccess) {
    console_.showMessageLine("\r\n\n", kEraseDone);
  } else if (result == kFcbFailure) {
    console_.showMessageLine("\r\n\n", kEraseFailed);
  } else {
    showOtherResult(result);
  }
}

void Eraseall::showOtherResult(uint8_t result) {
  std::array<char, 2> digits = hexByte(result);
  // Overwrites the two digits in place: result 5 puts "0" at index 12 and "5" at 13.
  errorLine_[kErrorField] = digits[0];
  errorLine_[kErrorField + 1] = digits[1];
  console_.showMessageLine("\r\n\n", errorLine_);
}

}  // namespace zel
