#include "tools/vollabel.h"

#include <algorithm>
#include <cstring>

#include "base/disklayout.h"

namespace zel {
namespace {

constexpr BannerVariant kBanner{"", 5, false, 40, 6, "Volume Label Create/Change", "\r\n\n"};
constexpr DirectoryContextVariant kContext{"*  current directory path error   \r\n\n"};
constexpr uint8_t kFcbSuccess = fcb::kSuccess, kFcbFailure = fcb::kFailure;
constexpr uint8_t kVolumeLabelAttribute = attr::kVolumeLabel;

// Offsets in an extended FCB: its header, then the normal FCB.
constexpr int kFcbAttribute = fcb::kExtendedAttribute, kFcbDrive = fcb::kExtendedHeaderBytes + fcb::kDrive;
constexpr int kFcbName = fcb::kExtendedHeaderBytes + fcb::kName;
constexpr int kFcbNewName = fcb::kExtendedHeaderBytes + fcb::kNewName;  // the rename's new name
constexpr int kErrorField = 12;                                         // "xx" in the error line
constexpr int kLineMaximum = 12;                                        // eleven characters and the CR

constexpr char kPresentLabel[] = "*  present volume label = ";
// Drops the terminating NUL, which gives 26. The size of presentLine_ has that 26 written out, so
// a change to the text must change both.
constexpr int kPresentLabelField = sizeof(kPresentLabel) - 1;
constexpr char kDrivePrompt[] = "*  which drive - a or b ( esc to stop ) :  ";
constexpr char kKeepHint[] = "*  if you wish to keep it, press Enter; ";
constexpr char kNewLabelPrompt[] = "*  else, key in new label (max 11 bytes). :  ";
constexpr char kRenameDone[] = "*  successful volume label rename !  more ( y or n ) :  ";
constexpr char kRenameFailed[] = "*  un-successful volume label rename !  more ( y or n ) :  ";
constexpr char kCreateDone[] = "*  successful volume label create !  more ( y or n ) :  ";
constexpr char kCreateFailed[] = "*  un-successful volume label create !  more ( y or n ) :  ";

void prepareFcb(std::array<uint8_t, kExtendedFcbBytes>& fcb, char nameFill) {
  fcb.fill(0);
  // FFh in the first byte marks the FCB as extended; only then does DOS heed the attribute byte,
  // which limits the calls to the volume label entry.
  fcb[0] = 0xFF;
  fcb[kFcbAttribute] = kVolumeLabelAttribute;
  std::fill_n(fcb.begin() + kFcbName, kLabelBytes, nameFill);
}

}  // namespace

Vollabel::Vollabel(Services& pc)
    : pc_(pc), console_(pc), frame_(pc, console_), banner_(kBanner), context_(pc, console_, kContext) {
  prepareFcb(searchFcb_, '?');
  prepareFcb(createFcb_, ' ');
  prepareFcb(renameFcb_, '?');
  std::memcpy(presentLine_.data(), kPresentLabel, kPresentLabelField);
  newLabel_.fill(' ');
}

void Vollabel::run() {
  frame_.saveScreen();
  frame_.readColourConfig();
  context_.saveDirectory();
  frame_.keepCursorShape();
  while (runPass()) {
  }
  end();
}

bool Vollabel::runPass() {
  frame_.paintBackground();
  frame_.stampBanner(banner_);
  setDrive(1);
  frame_.showBanner(banner_);
  if (!chooseDrive()) return true;
  searchLabel();
  showPresentLabel();
  // Enter alone goes back to the drive prompt without the more question and leaves the disk as it
  // is.
  if (!askNewLabel()) return true;
  // Neither renameLabel nor createLabel changes searchResult_, so just one of these three branches
  // runs in a pass.
  if (searchResult_ == kFcbSuccess) renameLabel();
  if (searchResult_ == kFcbFailure) createLabel();
  if (searchResult_ != kFcbSuccess && searchResult_ != kFcbFailure) showOtherResult(searchResult_);
  return console_.readReply() == 'y';
}

bool Vollabel::chooseDrive() {
  console_.showMessageLine("\r\n", kDrivePrompt);
  uint8_t reply = console_.readReply();
  if (reply == kEsc) end();
  // Drive a needs no call here, because runPass has already set drive 1 in the FCBs.
  if (reply == 'b') setDrive(2);
  return reply == 'a' || reply == 'b';
}

void Vollabel::setDrive(uint8_t drive) {
  searchFcb_[kFcbDrive] = drive;
  createFcb_[kFcbDrive] = drive;
  renameFcb_[kFcbDrive] = drive;
}

// The transfer area is cleared first, so that a disk without a label shows
// an empty label field rather than the one found on an earlier pass.
void Vollabel::searchLabel() {
  transferArea_.fill(0);
  // DOS writes the entry it finds to the current transfer area, so this must come before the
  // search.
  pc_.dos().setTransferArea(transferArea_);
  searchResult_ = pc_.dos().fcbSearchFirst(searchFcb_);
}

void Vollabel::showPresentLabel() {
  // The label starts at byte 8, after the 7-byte extended header and the drive byte. With no label
  // found, the zeros copied here end the text right after "= ".
  std::memcpy(presentLine_.data() + kPresentLabelField, transferArea_.data() + kFcbName, kLabelBytes);
  console_.showMessageLine("\r\n\n", presentLine_.data());
  console_.showMessageLine("\r\n\n", kKeepHint);
}

bool Vollabel::askNewLabel() {
  console_.showMessageLine("\r\n", kNewLabelPrompt);
  lineBuffer_.maximum = kLineMaximum;
  console_.readLine(lineBuffer_, newLabel_, FieldFill::Blanks);
  // The count leaves out the CR, so zero means that Enter was the only key.
  keep_ = lineBuffer_.count == 0;
  return !keep_;
}

void Vollabel::renameLabel() {
  // All eleven bytes are overwritten, so nothing of a longer label from an earlier pass stays
  // behind.
  std::copy(newLabel_.begin(), newLabel_.end(), renameFcb_.begin() + kFcbNewName);
  showOutcome(pc_.dos().fcbRename(renameFcb_), kRenameDone, kRenameFailed);
}

void Vollabel::createLabel() {
  std::copy(newLabel_.begin(), newLabel_.end(), createFcb_.begin() + kFcbName);
  showOutcome(pc_.dos().fcbCreate(createFcb_), kCreateDone, kCreateFailed);
}

void Vollabel::showOutcome(uint8_t result, const char* done, const char* failed) {
  if (result == kFcbSuccess) {
    console_.showMessageLine("\r\n\n", done);
  } else if (result == kFcbFailure) {
    console_.showMessageLine("\r\n\n", failed);
  } else {
    showOtherResult(result);
  }
}

void Vollabel::showOtherResult(uint8_t result) {
  std::array<char, 2> digits = hexByte(result);
  // Result 5 puts "0" at index 12 and "5" at 13; the rest of the line stays for later use.
  errorLine_[kErrorField] = digits[0];
  errorLine_[kErrorField + 1] = digits[1];
  console_.showMessageLine("\r\n\n", errorLine_);
}

void Vollabel::end() {
  // Must come first, since exitProgram does not return.
  context_.restoreDirectory();
  frame_.exitProgram();
}

}  // namespace zel
