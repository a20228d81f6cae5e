#include "diskette/copydialogue.h"

namespace zel {
namespace {

// One block of the transfer, the free memory report on the caller's screen.
constexpr WorkBufferVariant kCopyBuffer{kCopyBlockParagraphs, "\r\n\n ", "\r\n"};

constexpr char kInputQuestion[] = " * select input drive ( a or b ) or esc to stop :  ";
constexpr char kOutputQuestion[] = " * select output drive ( a or b ) or esc to stop :  ";
constexpr char kInsertLine[] = " [ insert the input and output diskettes.           ]";
constexpr char kProtectLine[] = " [ make sure the source is write protected.         ]";
constexpr char kStartLine[] = " [ press return to start, or any other key to stop. ] ";

// Every question is followed by two more blanks before its key is read.
constexpr char kBeforeReply[] = "  ";

// The reply's drive: "a" A, "b" B, any other key the default.
uint8_t driveOfReply(uint8_t reply, uint8_t defaultDrive) {
  if (reply == 'a') return 0;
  if (reply == 'b') return 1;
  return defaultDrive;
}

}  // namespace

CopyDialogue::CopyDialogue(Services& pc, const BannerVariant& banner, bool wideProgress)
    : pc_(pc),
      console_(pc),
      frame_(pc, console_),
      banner_(banner),
      buffer_(pc, console_, kCopyBuffer, 1),
      transfer_(pc, console_, buffer_, wideProgress) {}

void CopyDialogue::start() {
  frame_.saveScreen();
  startDrive_ = pc_.dos().currentDrive();
  frame_.readColourConfig();
  frame_.keepCursorShape();
}

void CopyDialogue::paintPass() {
  frame_.stampBanner(banner_);
  frame_.paintBackground();
  console_.writeText("\r\n\n");
  // The buffer is requested once and kept for later passes. end() does not return, so the lines
  // below run only with a buffer in hand.
  if (firstPass_ && !buffer_.allocate()) end();
  firstPass_ = false;
  // The banner's own start text moves the cursor down to row 2 again.
  pc_.bios().setCursorPosition(0, 0, 0);
  frame_.showBanner(banner_);
}

bool CopyDialogue::askDrives() {
  console_.indentCursor();
  console_.writeText(kInputQuestion);
  console_.writeText(kBeforeReply);
  uint8_t reply = console_.readReply();
  if (reply == kEsc) return false;
  uint8_t input = driveOfReply(reply, 0);
  console_.showMessageLine("\r\n\n", kOutputQuestion);
  console_.writeText(kBeforeReply);
  reply = console_.readReply();
  if (reply == kEsc) return false;
  transfer_.setDrives(input, driveOfReply(reply, 1));
  return true;
}

bool CopyDialogue::confirmStart() {
  console_.showMessageLine("\r\n\n", kInsertLine);
  console_.showMessageLine("\r\n", kProtectLine);
  console_.showMessageLine("\r\n", kStartLine);
  console_.writeText(kBeforeReply);
  return console_.readReply() == kReturnKey;
}

void CopyDialogue::lookUpVolume(uint8_t drive) {
  // The drive stays selected afterwards; end() is what brings the start drive back.
  pc_.dos().selectDrive(drive);
  lookupVolumeName(pc_.dos(), findArea_, volumeName_);
}

bool CopyDialogue::askMore(const char* question) {
  console_.showMessageLine("\r\n\n", question);
  console_.writeText(kBeforeReply);
  return console_.readReply() == 'y';
}

// Also reached from paintPass() when the allocation was refused, so release() can be called
// without a successful allocate().
void CopyDialogue::end() {
  pc_.dos().selectDrive(startDrive_);
  buffer_.release();
  frame_.exitProgram();
}

}  // namespace zel
