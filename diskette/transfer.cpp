#include "diskette/transfer.h"

#include <algorithm>
#include <cstring>

namespace zel {
namespace {

constexpr char kProgressTemplate[] = "  *  current track =    *                ";
constexpr size_t kNarrowProgressBytes = 26, kWideProgressBytes = 41;
static_assert(sizeof(kProgressTemplate) == kWideProgressBytes + 1);

constexpr char kInputPrefix[] = " * input drive  =  ";
constexpr char kOutputPrefix[] = " * output drive =  ";
constexpr char kErrorTemplate[] = " * xxxxx error on drive  ,  al =   ,  ah =   ,  lrn =     ";
constexpr int kErrorWordAt = 3, kErrorLetterAt = 24, kErrorAlAt = 33, kErrorAhAt = 43;
constexpr int kErrorSectorAt = 54, kErrorSectorWidth = 4;

constexpr uint8_t kInputRow = 18, kOutputRow = 20, kDialogueColumn = 3;

template <size_t N>
void copyTemplate(std::array<char, N>& target, const char* text) {
  target.fill('\0');
  std::memcpy(target.data(), text, std::min(N - 1, std::strlen(text)));
}

void putHex(char* place, uint8_t value) {
  std::array<char, 2> digits = hexByte(value);
  place[0] = digits[0];
  place[1] = digits[1];
}

}  // namespace

TrackProgress::TrackProgress(bool wide) {
  text_.fill('\0');
  std::memcpy(text_.data(), kProgressTemplate, wide ? kWideProgressBytes : kNarrowProgressBytes);
}

void TrackProgress::blankCounter() { std::memcpy(text_.data() + kCounterAt, "  ", 2); }

// The field is blanked first: a counter that goes back from 10 to 6 (the
// second diskette's line of a compare) leaves no stale digit.
void TrackProgress::setCounter(uint8_t counter) {
  blankCounter();
  decimalWord(counter, text_.data() + kCounterAt, 2);
}

TransferBuffer::TransferBuffer(Services& pc, Console& console, const WorkBufferVariant& variant, int blockCount)
    : blocks_{WorkBuffer(pc, console, variant), WorkBuffer(pc, console, variant)}, blockCount_(blockCount) {}

bool TransferBuffer::allocate() {
  for (int index = 0; index < blockCount_; ++index) {
    blocks_[index].allocateWorkBuffer();
    if (blocks_[index].allocationFailed()) {
      failedRequest_ = static_cast<uint8_t>(index + 1);
      return false;
    }
  }
  return true;
}

void TransferBuffer::release() {
  for (WorkBuffer& block : blocks_) block.freeWorkBuffer();
}

DisketteTransfer::DisketteTransfer(Services& pc, Console& console, TransferBuffer& buffer, bool wideProgress)
    : pc_(pc), console_(console), buffer_(buffer), progress_(wideProgress) {
  copyTemplate(inputPrefix_, kInputPrefix);
  copyTemplate(outputPrefix_, kOutputPrefix);
  copyTemplate(errorLine_, kErrorTemplate);
  setDrives(0, 1);
}

void DisketteTransfer::setDrives(uint8_t input, uint8_t output) {
  state_.inputDrive = input;
  state_.outputDrive = output;
  state_.inputLetter = static_cast<char>('a' + input);
  state_.outputLetter = static_cast<char>('a' + output);
  inputPrefix_[kPrefixLetterAt] = state_.inputLetter;
  outputPrefix_[kPrefixLetterAt] = state_.outputLetter;
}

bool DisketteTransfer::copyDiskette() {
  resetState();
  for (int batch = 0; batch < kBatches; ++batch) {
    buffer_.clear();
    readBatch();
    if (state_.readFailed) return false;
    writeBatch();
    if (state_.writeFailed) return false;
  }
  return true;
}

void DisketteTransfer::resetState() {
  progress_.blankCounter();
  state_.readSector = 0;
  state_.writeSector = 0;
  state_.inputCount = 1;
  state_.outputCount = 1;
  state_.readFailed = 0;
  state_.writeFailed = 0;
}

void DisketteTransfer::readBatch() {
  state_.bufferOffset = 0;
  for (int cylinder = 0; cylinder < kBatchCylinders; ++cylinder) {
    state_.currentSector = state_.readSector;
    showProgress(kInputRow, inputPrefix_.data(), state_.inputCount++);
    state_.readFailed = 0;
    DosServices::AbsoluteResult result =
        pc_.dos().absoluteRead(state_.inputDrive, kSectorsPerCylinder, state_.currentSector, cylinderInBuffer());
    if (result.failed) {
      showTransferError(kReadWord, state_.inputLetter, result);
      state_.readFailed = 1;
      return;
    }
    state_.readSector += kSectorsPerCylinder;
    state_.bufferOffset += kCylinderBytes;
  }
}

void DisketteTransfer::writeBatch() {
  state_.bufferOffset = 0;
  for (int cylinder = 0; cylinder < kBatchCylinders; ++cylinder) {
    state_.currentSector = state_.writeSector;
    showProgress(kOutputRow, outputPrefix_.data(), state_.outputCount++);
    state_.writeFailed = 0;
    DosServices::AbsoluteResult result =
        pc_.dos().absoluteWrite(state_.outputDrive, kSectorsPerCylinder, state_.currentSector, cylinderInBuffer());
    if (result.failed) {
      showTransferError(kWriteWord, state_.outputLetter, result);
      state_.writeFailed = 1;
      return;
    }
    state_.writeSector += kSectorsPerCylinder;
    state_.bufferOffset += kCylinderBytes;
  }
}

void DisketteTransfer::showProgress(uint8_t row, const char* prefix, uint8_t counter) {
  pc_.bios().setCursorPosition(0, row, kDialogueColumn);
  console_.writeText(prefix);
  progress_.setCounter(counter);
  console_.writeText(progress_.text());
  pc_.tick();
}

std::span<uint8_t> DisketteTransfer::cylinderInBuffer() {
  return {buffer_.block(0) + state_.bufferOffset, kCylinderBytes};
}

void DisketteTransfer::showTransferError(std::string_view word, char letter,
                                         const DosServices::AbsoluteResult& result) {
  std::copy(word.begin(), word.end(), errorLine_.begin() + kErrorWordAt);
  errorLine_[kErrorLetterAt] = letter;
  putHex(errorLine_.data() + kErrorAlAt, result.al);
  putHex(errorLine_.data() + kErrorAhAt, result.ah);
  decimalLong(state_.currentSector, errorLine_.data() + kErrorSectorAt, kErrorSectorWidth);
  console_.showMessageLine("\r\n\n", errorLine_.data());
}

}  // namespace zel
