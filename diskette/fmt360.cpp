#include "diskette/fmt360.h"

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, false, 40, 5, "Format 5 1/4 \" 360 KB Diskette", "\r\n"};

constexpr int kCylinders = 40;
constexpr uint8_t kProgressRow = 15, kWritingRow = 17, kDialogueColumn = 3;

}  // namespace

Fmt360::Fmt360(Services& pc) : pc_(pc), console_(pc), frame_(pc, console_), banner_(kBanner), format_(pc) {}

void Fmt360::run() {
  frame_.saveScreen();
  startDrive_ = pc_.dos().currentDrive();
  frame_.readColourConfig();
  frame_.keepCursorShape();
  while (onePass() == PassEnd::NewPass) {
  }
  pc_.dos().selectDrive(startDrive_);
  frame_.exitProgram();
}

void Fmt360::paintPass() {
  progress_.blankCylinder();
  frame_.stampBanner(banner_);
  format_.ensureVerifyOn();
  frame_.paintBackground();
  frame_.showBanner(banner_);
  console_.showMessageLine("\r\n\n", " * enter drive ( a or b ) - or press esc to stop :  ");
}

Fmt360::PassEnd Fmt360::onePass() {
  paintPass();
  uint8_t reply = console_.readReply();
  if (reply == kEsc) return PassEnd::EndProgram;
  if (reply != 'a' && reply != 'b') return PassEnd::NewPass;
  FormatState& state = format_.state();
  state.drive = reply == 'a' ? 0 : 1;
  progress_.setDriveLetter(static_cast<char>(reply));
  pc_.dos().selectDrive(state.drive);
  format_.prepareTrackZero(DisketteType::DD);
  state.cylinder = 0;
  state.errorFlag = 0;  // a failed preparation is not reported by itself
  console_.showMessageLine("\r\n\n", " * quick or standard format ( reply q or s ) :  ");
  if (console_.readReply() == 'q') {
    format_.writeSystemArea(DisketteType::DD);
  } else if (!formatAllCylinders()) {
    return askRetry();
  }
  return outcome();
}

bool Fmt360::formatAllCylinders() {
  FormatState& state = format_.state();
  for (int count = 0; count < kCylinders; ++count) {
    pc_.bios().setCursorPosition(0, kProgressRow, kDialogueColumn);
    progress_.setCylinder(state.cylinder);
    console_.writeText(progress_.text());
    format_.formatCylinder(DisketteType::DD);
    if (state.errorFlag) return false;
    ++state.cylinder;
  }
  pc_.bios().setCursorPosition(0, kWritingRow, kDialogueColumn);
  console_.writeText(kWritingSystemArea);
  format_.writeSystemArea(DisketteType::DD);
  return true;
}

Fmt360::PassEnd Fmt360::outcome() { return format_.state().errorFlag ? askRetry() : PassEnd::NewPass; }

Fmt360::PassEnd Fmt360::askRetry() {
  console_.showMessageLine("\r\n\n", kRetryPrompt);
  return console_.readReply() == kEnterKey ? PassEnd::NewPass : PassEnd::EndProgram;
}

}  // namespace zel
