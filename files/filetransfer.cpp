#include "files/filetransfer.h"

#include <algorithm>
#include <cstring>

namespace zel {
namespace {

constexpr int kInputDriveLetter = 17, kOutputDriveLetter = 18;
constexpr uint8_t kNormalFile = 0;
constexpr int kSecondsPerMinute = 60;

constexpr char kDiskFull[] = " * not enough room for this file on output disk ! * \r\n\n";

constexpr char kFileNamePrompts[2][48] = {" * input file name ( \\path\\name.ext )  ===>  ",
                                          " * output file name ( \\path\\name.ext )  ===>  "};

}  // namespace

const TransferTexts kFilecmTexts{
    " * select input drive; a, b, c, d, e, f - esc to stop :  ",
    " * select output drive; a, b, c, d, e, f :  ",
    " * input file name ( \\path\\name.ext )  :  ",
    " * output file name ( \\path\\name.ext )  :  ",
    " * input path name = ",
    " * output path name = ",
    "abcdef",
    "abcdef",
    " * press 'c' to continue, or esc to stop : ",
};

const TransferTexts kTxtconvTexts{
    " * select input drive; a, b, c, d, e, f, or esc to stop :  ",
    " * select output drive; a, b, c, d, e, f :  ",
    kFileNamePrompts[0],
    kFileNamePrompts[1],
    " * input file name = ",
    " * output file name = ",
    "abcdef",
    "abcdef",
    " * press \"c\" to continue, or esc to stop *",
};

const TransferTexts kBklargeTexts{
    " * select input drive; c, d, e, f ( or esc to stop ) :  ",
    " * select output drive; a or b ( or esc to stop ) :  ",
    kFileNamePrompts[0],
    kFileNamePrompts[1],
    " * input file name = ",
    " * output file name = ",
    "cdef",
    "ab",
    " * press \"c\" to continue, or esc to stop *",
};

const TransferTexts kRslargeTexts{
    " * select input drive: a or b ( or esc to stop ) :  ",
    " * select output drive: c, d, e, f ( or esc to stop ) :  ",
    kFileNamePrompts[0],
    kFileNamePrompts[1],
    " * input file name = ",
    " * output file name = ",
    "ab",
    "cdef",
    " * press \"c\" to continue, or esc to stop :  ",
};

FileTransfer::FileTransfer(Services& pc, Console& console, const TransferTexts& texts)
    : pc_(pc), console_(console), texts_(texts) {}

bool FileTransfer::chooseDrive(Side side) {
  bool input = side == Side::Input;
  console_.showMessageLine("\r\n\n", input ? texts_.inputDrivePrompt : texts_.outputDrivePrompt);
  uint8_t key = console_.readReply();
  std::string_view keys = input ? texts_.inputKeys : texts_.outputKeys;
  if (key == 0 || keys.find(static_cast<char>(key)) == std::string_view::npos) return false;
  auto drive = static_cast<uint8_t>(key - 'a');
  if (input) {
    inputDrive_ = drive;
    inputDriveLine_[kInputDriveLetter] = static_cast<char>(key);
  } else {
    outputDrive_ = drive;
    outputDriveLine_[kOutputDriveLetter] = static_cast<char>(key);
  }
  pc_.dos().selectDrive(drive);
  return true;
}

void FileTransfer::enterFileName(Side side) {
  bool input = side == Side::Input;
  console_.showMessageLine("\r\n\n", input ? texts_.inputNamePrompt : texts_.outputNamePrompt);
  lineBuffer_.maximum = kNameLineMaximum;
  if (input) {
    console_.readLine(lineBuffer_, inputName_, FieldFill::Zeros);
    inputNameLength_ = lineBuffer_.count;
    return;
  }
  console_.readLine(lineBuffer_, outputName_, FieldFill::Zeros);
  uint8_t length = lineBuffer_.count;
  if (length == 0) {
    outputName_.fill('\0');
    std::memcpy(outputName_.data(), inputName_.data(), inputNameLength_);
    length = inputNameLength_;
  }
  keptOutputName_ = outputName_;
  keptOutputNameLength_ = length;
}

void FileTransfer::setInputName(std::string_view name) {
  inputName_.fill('\0');
  size_t length = std::min(name.size(), inputName_.size() - 1);
  std::memcpy(inputName_.data(), name.data(), length);
  inputNameLength_ = static_cast<uint8_t>(length);
}

void FileTransfer::setInputDrive(uint8_t drive) {
  inputDrive_ = drive;
  inputDriveLine_[kInputDriveLetter] = static_cast<char>('a' + drive);
}

void FileTransfer::restoreOutputName() {
  outputName_.fill('\0');
  std::memcpy(outputName_.data(), keptOutputName_.data(), keptOutputNameLength_);
}

void FileTransfer::showNameLine(Side side) {
  console_.indentCursor();
  console_.writeText(side == Side::Input ? texts_.inputNameLine : texts_.outputNameLine);
  console_.writeText(side == Side::Input ? inputName_.data() : outputName_.data());
}

void FileTransfer::showProgress(const char* progress) {
  console_.showMessageLine("\r\n\n", progress);
  console_.showMessageLine("\r\n\n", inputDriveLine());
  showNameLine(Side::Input);
  console_.showMessageLine("\r\n\n", outputDriveLine());
  showNameLine(Side::Output);
}

void FileTransfer::showOutputNameLine() {
  showNameLine(Side::Output);
  console_.writeText("  ");
}

void FileTransfer::reportFailure(Side side, DosError error, bool trailingBlanks) {
  showDosError(console_, DosErrorStyle::LeadingBlank, error);
  showNameLine(side);
  if (trailingBlanks) console_.writeText("  ");
}

StepResult FileTransfer::openInput() {
  pc_.dos().selectDrive(inputDrive_);
  DosResult<uint16_t> opened = pc_.dos().openFile(inputName_.data(), OpenMode::Read);
  if (!opened.ok()) {
    reportFailure(Side::Input, opened.error, false);
    return StepResult::Failure;
  }
  inputHandle_ = opened.value;
  return StepResult::Success;
}

StepResult FileTransfer::createOutput() {
  pc_.dos().selectDrive(outputDrive_);
  DosResult<uint16_t> created = pc_.dos().createFile(outputName_.data(), kNormalFile);
  if (!created.ok()) {
    reportFailure(Side::Output, created.error, false);
    return StepResult::Failure;
  }
  outputHandle_ = created.value;
  DosResult<uint16_t> information = pc_.dos().deviceInformation(outputHandle_);
  outputDevice_ = information.ok() && (information.value & kDeviceHandle) != 0;
  return StepResult::Success;
}

ReadOutcome FileTransfer::readBlock(std::span<uint8_t> buffer) {
  pc_.dos().selectDrive(inputDrive_);
  DosResult<uint16_t> read = pc_.dos().readFile(inputHandle_, buffer);
  if (!read.ok()) {
    reportFailure(Side::Input, read.error, false);
    return ReadOutcome::Failure;
  }
  if (read.value == 0) return ReadOutcome::EndOfFile;
  blockCount_ = read.value;
  return ReadOutcome::Data;
}

WriteOutcome FileTransfer::writeBlock(std::span<const uint8_t> data) {
  pc_.dos().selectDrive(outputDrive_);
  DosResult<uint16_t> wrote = pc_.dos().writeFile(outputHandle_, data.first(blockCount_));
  if (!wrote.ok()) {
    reportFailure(Side::Output, wrote.error, true);
    return WriteOutcome::Failure;
  }
  written_ = wrote.value;
  return written_ == blockCount_ ? WriteOutcome::Done : WriteOutcome::Short;
}

StepResult FileTransfer::closeInput() {
  pc_.dos().selectDrive(inputDrive_);
  DosStatus closed = pc_.dos().closeFile(inputHandle_);
  if (!closed.ok()) {
    reportFailure(Side::Input, closed.error, false);
    return StepResult::Failure;
  }
  return StepResult::Success;
}

StepResult FileTransfer::closeOutput() {
  pc_.dos().selectDrive(outputDrive_);
  DosStatus closed = pc_.dos().closeFile(outputHandle_);
  if (!closed.ok()) {
    reportFailure(Side::Output, closed.error, false);
    return StepResult::Failure;
  }
  return StepResult::Success;
}

StepResult FileTransfer::deleteOutput() {
  // A device (PRN) holds no partial copy: there is nothing to delete, and
  // DOS refuses to delete a device name.
  if (outputDevice_) return StepResult::Success;
  pc_.dos().selectDrive(outputDrive_);
  DosStatus deleted = pc_.dos().deleteFile(outputName_.data());
  if (!deleted.ok()) {
    reportFailure(Side::Output, deleted.error, false);
    return StepResult::Failure;
  }
  return StepResult::Success;
}

bool FileTransfer::sameFile() {
  return namesOnePlace(pc_, inputDrive_, inputName_.data(), outputDrive_, outputName_.data());
}

PassEnd FileTransfer::continuePrompt() {
  console_.showMessageLine("\r\n\n", texts_.continuePrompt);
  console_.writeText("  ");
  return console_.readReply() == 'c' ? PassEnd::NewPass : PassEnd::EndProgram;
}

PassEnd FileTransfer::copyOverDiskettes(Frame& frame, const char* nextDiskettePrompt,
                                        const std::function<WriteOutcome()>& copyOnce,
                                        const std::function<PassEnd()>& finish) {
  for (;;) {
    WriteOutcome copied = copyOnce();
    if (copied == WriteOutcome::Done) return finish();
    if (copied == WriteOutcome::Failure) return continuePrompt();
    if (!askNextDiskette(frame, nextDiskettePrompt)) return PassEnd::EndProgram;
    if (!reopenBoth()) return continuePrompt();
  }
}

// The partial copy goes from the full diskette before the next is asked for.
bool FileTransfer::askNextDiskette(Frame& frame, const char* nextDiskettePrompt) {
  frame.paintBackground();
  console_.showMessageLine("\r\n\n", kDiskFull);
  showOutputNameLine();
  // Each step shows its own failure; the next diskette is asked for all the same.
  ignore(closeInput());
  ignore(closeOutput());
  ignore(deleteOutput());
  console_.showMessageLine("\r\n\n", nextDiskettePrompt);
  return console_.readReply() == 'c';
}

bool FileTransfer::reopenBoth() {
  restoreOutputName();
  if (openInput() == StepResult::Failure) return false;
  if (createOutput() == StepResult::Success) return true;
  ignore(closeInput());  // the failed create is what the dialogue reports
  return false;
}

ClearedBlocks::ClearedBlocks(WorkBuffer& buffer, FileTransfer& transfer)
    : transfer_(transfer), block_(buffer.data(), buffer.sizeBytes()), filled_(buffer.sizeBytes()) {}

// Only a read fills the buffer. Zeros after what this read filled, up to
// what the read before it filled (the whole buffer after the first), leave
// the block as clearing those bytes before the read would, without writing
// twice the bytes that a full read fills anyway.
ReadOutcome ClearedBlocks::readNext() {
  ReadOutcome read = transfer_.readBlock(block_);
  uint32_t count = read == ReadOutcome::Data ? transfer_.blockCount() : 0;
  if (count < filled_) std::fill(block_.begin() + count, block_.begin() + filled_, uint8_t{0});
  filled_ = count;
  return read;
}

// The screen is shown first: on a terminal the pause lets the result be read.
void FileTransfer::pauseSeconds(int seconds) {
  pc_.present();
  int target = (pc_.dos().getTime().second + seconds) % kSecondsPerMinute;
  while (pc_.dos().getTime().second != target) {
  }
}

}  // namespace zel
