#include "diskette/dskcomp.h"

#include <algorithm>
#include <cstring>

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, false, 40, 2, "Compare Two 5 1/4 \" 360 kb Diskettes", "\r\n\n"};

// dskcomp's buffer: two blocks of 2 880 paragraphs, the free memory report
// on the caller's screen in the copy programs' form.
constexpr WorkBufferVariant kCompareBuffer{kCompareBlockParagraphs, "\r\n\n ", "\r\n"};

constexpr char kInsertLine[] = " * insert both diskettes, and press enter to start .";
constexpr char kStopLine[] = " * press any other key to stop !  ";
constexpr char kCompareDone[] = " * successful disk compare ! more ? ( y or n ) ";
constexpr char kCompareFailed[] = " * un - successful disk compare ! more ? ( y or n ) ";

// Each question is followed by two blanks before its key is read.
constexpr char kBeforeReply[] = "  ";
constexpr char kPrefix[] = " * input drive =  ";
constexpr int kPrefixLetterAt = 17;
constexpr char kErrorTemplate[] = " * read error on drive  ,  al =   ,  ah =   ,  lrn =     ";
constexpr int kErrorLetterAt = 23, kErrorAlAt = 32, kErrorAhAt = 42, kErrorSectorAt = 53, kErrorSectorWidth = 4;
constexpr char kMismatchTemplate[] = "  *  non compare on byte      , current sector =    ";
constexpr int kMismatchByteAt = 25, kMismatchByteWidth = 5, kMismatchSectorAt = 49, kMismatchSectorWidth = 3;

constexpr uint8_t kRowOfDrive[] = {15, 17};
constexpr uint8_t kDialogueColumn = 3;
constexpr uint8_t kDriveA = 0, kDriveB = 1;

void putHex(char* place, uint8_t value) {
  std::array<char, 2> digits = hexByte(value);
  place[0] = digits[0];
  place[1] = digits[1];
}

}  // namespace

Dskcomp::Dskcomp(Services& pc)
    : pc_(pc), console_(pc), frame_(pc, console_), banner_(kBanner), buffer_(pc, console_, kCompareBuffer, 2) {
  for (int drive = 0; drive < 2; ++drive) {
    std::memcpy(prefixes_[drive].data(), kPrefix, sizeof(kPrefix));
    prefixes_[drive][kPrefixLetterAt] = static_cast<char>('a' + drive);
  }
  std::memcpy(errorLine_.data(), kErrorTemplate, sizeof(kErrorTemplate));
  std::memcpy(mismatchLine_.data(), kMismatchTemplate, sizeof(kMismatchTemplate));
}

void Dskcomp::run() {
  frame_.saveScreen();
  startDrive_ = pc_.dos().currentDrive();
  frame_.readColourConfig();
  frame_.keepCursorShape();
  if (!buffer_.allocate()) end();
  while (onePass()) {
  }
  end();
}

bool Dskcomp::onePass() {
  frame_.stampBanner(banner_);
  frame_.paintBackground();
  frame_.showBanner(banner_);
  if (!confirmStart()) return false;
  lookUpVolume(kDriveA);
  lookUpVolume(kDriveB);
  return askMore(compareDiskettes());
}

bool Dskcomp::confirmStart() {
  console_.indentCursor();
  console_.writeText(kInsertLine);
  console_.showMessageLine("\r\n", kStopLine);
  console_.writeText(kBeforeReply);
  return console_.readReply() == kReturnKey;
}

void Dskcomp::lookUpVolume(uint8_t drive) {
  pc_.dos().selectDrive(drive);
  lookupVolumeName(pc_.dos(), findArea_, volumeName_);
}

Dskcomp::Outcome Dskcomp::compareDiskettes() {
  progress_.blankCounter();
  batchStart_ = 0;
  counter_ = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    if (!readBatch(kDriveA, 0, kRowOfDrive[kDriveA])) return Outcome::ReadFailed;
    counter_ = static_cast<uint8_t>(counter_ - kBatchCylinders);
    if (!readBatch(kDriveB, 1, kRowOfDrive[kDriveB])) return Outcome::ReadFailed;
    if (!blocksEqual()) return Outcome::Different;
    batchStart_ += kBatchSectors;
  }
  return Outcome::Identical;
}

bool Dskcomp::readBatch(uint8_t drive, int block, uint8_t row) {
  for (int cylinder = 0; cylinder < kBatchCylinders; ++cylinder) {
    progress_.setCounter(++counter_);
    pc_.bios().setCursorPosition(0, row, kDialogueColumn);
    console_.writeText(prefixes_[drive].data());
    console_.writeText(progress_.text());
    pc_.tick();
    uint16_t sector = static_cast<uint16_t>(batchStart_ + cylinder * kSectorsPerCylinder);
    std::span<uint8_t> place(buffer_.block(block) + cylinder * kCylinderBytes, kCylinderBytes);
    DosServices::AbsoluteResult result = pc_.dos().absoluteRead(drive, kSectorsPerCylinder, sector, place);
    if (result.failed) {
      showReadError(drive, result);
      return false;
    }
  }
  return true;
}

bool Dskcomp::blocksEqual() {
  const uint8_t* first = buffer_.block(0);
  const uint8_t* second = buffer_.block(1);
  const uint8_t* differing = std::mismatch(first, first + kBatchBytes, second).first;
  if (differing == first + kBatchBytes) return true;
  decimalLong(static_cast<uint32_t>(differing - first) + 1, mismatchLine_.data() + kMismatchByteAt, kMismatchByteWidth);
  decimalLong(batchStart_, mismatchLine_.data() + kMismatchSectorAt, kMismatchSectorWidth);
  return false;
}

void Dskcomp::showReadError(uint8_t drive, const DosServices::AbsoluteResult& result) {
  errorLine_[kErrorLetterAt] = static_cast<char>('a' + drive);
  putHex(errorLine_.data() + kErrorAlAt, result.al);
  putHex(errorLine_.data() + kErrorAhAt, result.ah);
  decimalLong(batchStart_, errorLine_.data() + kErrorSectorAt, kErrorSectorWidth);
  console_.showMessageLine("\r\n\n", errorLine_.data());
}

bool Dskcomp::askMore(Outcome outcome) {
  if (outcome == Outcome::Different) console_.showMessageLine("\r\n\n", mismatchLine_.data());
  console_.showMessageLine("\r\n\n", outcome == Outcome::Identical ? kCompareDone : kCompareFailed);
  console_.writeText(kBeforeReply);
  return console_.readReply() == 'y';
}

void Dskcomp::end() {
  pc_.dos().selectDrive(startDrive_);
  buffer_.release();
  frame_.exitProgram();
}

}  // namespace zel
