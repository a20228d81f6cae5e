#include "diskette/autofmt.h"

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, false, 40, 2, "Auto Format 5 1/4 \" 360 KB Diskettes", "\r\n"};

constexpr int kCylinders = 40;
constexpr int kInsertLetterAt = 29;
constexpr uint8_t kInsertRow = 10, kContinueRow = 12, kStopRow = 14, kProgressRow = 16, kWritingRow = 18;
constexpr uint8_t kDialogueColumn = 3;
// This tool's re-try prompt ends in an asterisk.
constexpr char kAutoRetryPrompt[] = " * error(s) while formatting, press return for re-try ! * ";

}  // namespace

Autofmt::Autofmt(Services& pc) : pc_(pc), console_(pc), frame_(pc, console_), banner_(kBanner), format_(pc) {}

void Autofmt::run() {
  frame_.saveScreen();
  startDrive_ = pc_.dos().currentDrive();
  frame_.readColourConfig();
  frame_.keepCursorShape();
  while (onePass() == PassEnd::NewPass) {
  }
  pc_.dos().selectDrive(startDrive_);
  frame_.exitProgram();
}

// After a success (or at the first pass) the other drive; after a re-try
// the same one.
void Autofmt::chooseDrive() {
  FormatState& state = format_.state();
  if (state.errorFlag) return;
  bool toB = driveLetter_ == 'a';
  state.drive = toB ? 1 : 0;
  driveLetter_ = toB ? 'b' : 'a';
  progress_.setDriveLetter(driveLetter_);
  insertPrompt_[kInsertLetterAt] = driveLetter_;
}

void Autofmt::paintPass() {
  progress_.blankCylinder();
  chooseDrive();
  frame_.stampBanner(banner_);
  format_.ensureVerifyOn();
  frame_.paintBackground();
  frame_.showBanner(banner_);
}

bool Autofmt::askInsert() {
  BiosServices& bios = pc_.bios();
  bios.setCursorPosition(0, kInsertRow, 0);
  console_.indentCursor();
  console_.writeText(insertPrompt_);
  bios.setCursorPosition(0, kContinueRow, kDialogueColumn);
  console_.writeText(" * press return to continue, ");
  bios.setCursorPosition(0, kStopRow, kDialogueColumn);
  console_.writeText(" * or press esc to stop :  ");
  return console_.readReply() == kEnterKey;
}

Autofmt::PassEnd Autofmt::onePass() {
  paintPass();
  if (!askInsert()) return PassEnd::EndProgram;
  FormatState& state = format_.state();
  pc_.dos().selectDrive(state.drive);
  format_.prepareTrackZero(DisketteType::DD);
  state.cylinder = 0;
  state.errorFlag = 0;
  if (!formatAllCylinders()) return askRetry();
  return state.errorFlag ? askRetry() : PassEnd::NewPass;
}

bool Autofmt::formatAllCylinders() {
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

// errorFlag stays set: the next pass keeps the drive.
Autofmt::PassEnd Autofmt::askRetry() {
  console_.showMessageLine("\r\n\n", kAutoRetryPrompt);
  return console_.readReply() == kEnterKey ? PassEnd::NewPass : PassEnd::EndProgram;
}

}  // namespace zel
