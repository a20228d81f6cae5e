#include "diskette/fmtddhd.h"

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, false, 40, 3, "Format DD or HD 5 1/4 \" Diskette", "\r\n"};

constexpr uint8_t kProgressRow = 17, kWritingRow = 19, kDialogueColumn = 3;

}  // namespace

Fmtddhd::Fmtddhd(Services& pc) : pc_(pc), console_(pc), frame_(pc, console_), banner_(kBanner), format_(pc) {}

void Fmtddhd::run() {
  frame_.saveScreen();
  startDrive_ = pc_.dos().currentDrive();
  frame_.readColourConfig();
  frame_.keepCursorShape();
  while (onePass() == PassEnd::NewPass) {
  }
  pc_.dos().selectDrive(startDrive_);
  frame_.exitProgram();
}

void Fmtddhd::paintPass() {
  typeLetter_ = ' ';
  progress_.blankDriveLetter();
  format_.state().drive = 0;
  format_.state().errorFlag = 0;
  progress_.blankCylinder();
  frame_.stampBanner(banner_);
  format_.ensureVerifyOn();
  frame_.paintBackground();
  frame_.showBanner(banner_);
  console_.showMessageLine("\r\n\n", " * drive ? - reply a or b ( or press esc to stop ) :  ");
}

// "h" is HD; every other key, Esc included, DD.
void Fmtddhd::askType() {
  console_.showMessageLine("\r\n\n", " * DD ( 360 kb ) or HD ( 1.2 mb ) ? - reply d or h :  ");
  bool hd = console_.readReply() == 'h';
  typeLetter_ = hd ? 'h' : 'd';
  type_ = hd ? DisketteType::HD : DisketteType::DD;
  cylinders_ = geometryOf(type_).cylinders;
}

Fmtddhd::PassEnd Fmtddhd::onePass() {
  paintPass();
  uint8_t reply = console_.readReply();
  if (reply == kEsc) return PassEnd::EndProgram;
  if (reply != 'a' && reply != 'b') return PassEnd::NewPass;
  FormatState& state = format_.state();
  state.drive = reply == 'a' ? 0 : 1;  // not made the DOS default drive
  progress_.setDriveLetter(static_cast<char>(reply));
  askType();
  format_.prepareTrackZero(type_);
  state.cylinder = 0;
  state.errorFlag = 0;
  console_.showMessageLine("\r\n\n", " * quick or standard formatting ? - reply q or s   :  ");
  if (console_.readReply() == 'q') {
    format_.writeSystemArea(type_);
  } else if (!formatAllCylinders()) {
    return askRetry();
  }
  return outcome();
}

bool Fmtddhd::formatAllCylinders() {
  FormatState& state = format_.state();
  for (int count = 0; count < cylinders_; ++count) {
    pc_.bios().setCursorPosition(0, kProgressRow, kDialogueColumn);
    progress_.setCylinder(state.cylinder);
    console_.writeText(progress_.text());
    format_.formatCylinder(type_);
    if (state.errorFlag) return false;
    ++state.cylinder;
  }
  pc_.bios().setCursorPosition(0, kWritingRow, kDialogueColumn);
  console_.writeText(kWritingSystemArea);
  state.errorFlag = 0;
  format_.writeSystemArea(type_);
  return true;
}

Fmtddhd::PassEnd Fmtddhd::outcome() { return format_.state().errorFlag ? askRetry() : PassEnd::NewPass; }

Fmtddhd::PassEnd Fmtddhd::askRetry() {
  console_.showMessageLine("\r\n\n", kRetryPrompt);
  return console_.readReply() == kEnterKey ? PassEnd::NewPass : PassEnd::EndProgram;
}

}  // namespace zel
