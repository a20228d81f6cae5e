#include "diskette/fmtcopy.h"

#include <cstring>

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, false, 40, 2, "Format + Copy 5 1/4 \" 360 kb Diskette", "\r\n\n"};

constexpr char kCopyFailed[] = " * un - successful disk copy ! more ? ( y or n :  ) ";
constexpr char kSameDrive[] = " * input and output drive must differ ! * ";
constexpr char kFinalSectorsError[] = " * error while writing final sectors ! * ";
constexpr char kFormattingPrefix[] = " * formatting drive =  ";
constexpr int kFormattingLetterAt = 22;
constexpr uint8_t kFormattingRow = 18, kDialogueColumn = 3;

}  // namespace

Fmtcopy::Fmtcopy(Services& pc) : dialogue_(pc, kBanner, true), format_(pc) {
  std::memcpy(formattingPrefix_.data(), kFormattingPrefix, sizeof(kFormattingPrefix));
}

void Fmtcopy::run() {
  dialogue_.start();
  format_.ensureVerifyOn();
  while (onePass()) {
  }
  dialogue_.end();
}

bool Fmtcopy::onePass() {
  dialogue_.paintPass();
  if (!dialogue_.askDrives()) return false;
  if (dialogue_.inputDrive() == dialogue_.outputDrive()) {
    dialogue_.console().showMessageLine("\r\n\n", kSameDrive);
    return dialogue_.askMore(kCopyFailed);
  }
  formattingPrefix_[kFormattingLetterAt] = dialogue_.transfer().state().outputLetter;
  if (!dialogue_.confirmStart()) return false;
  bool copied = formatOutput() && dialogue_.copyDiskette();
  return dialogue_.askMore(copied ? kCopyDone : kCopyFailed);
}

bool Fmtcopy::formatOutput() {
  dialogue_.lookUpVolume(dialogue_.inputDrive());
  FormatState& state = format_.state();
  state.drive = dialogue_.outputDrive();
  dialogue_.pc().dos().selectDrive(state.drive);
  format_.prepareTrackZero(DisketteType::DD);
  state.errorFlag = 0;  // cylinder 0 is formatted again below
  if (!formatAllCylinders() || !writeSystemArea()) return false;
  dialogue_.lookUpVolume(state.drive);
  return true;
}

bool Fmtcopy::formatAllCylinders() {
  FormatState& state = format_.state();
  TrackProgress& progress = dialogue_.transfer().progress();
  Console& console = dialogue_.console();
  progress.blankCounter();
  state.errorFlag = 0;
  for (state.cylinder = 0; state.cylinder < kTransferCylinders; ++state.cylinder) {
    dialogue_.pc().bios().setCursorPosition(0, kFormattingRow, kDialogueColumn);
    console.writeText(formattingPrefix_.data());
    progress.setCounter(state.cylinder);
    console.writeText(progress.text());
    format_.formatCylinder(DisketteType::DD);
    if (state.errorFlag) return false;
  }
  return true;
}

bool Fmtcopy::writeSystemArea() {
  format_.state().errorFlag = 0;
  format_.writeSystemArea(DisketteType::DD);
  if (!format_.state().errorFlag) return true;
  dialogue_.console().showMessageLine("\r\n\n", kFinalSectorsError);
  return false;
}

}  // namespace zel
