#include "backup/filecopy.h"

#include <algorithm>
#include <cstring>

namespace zel {
namespace {

constexpr uint8_t kNormalAttributes = 0;
constexpr uint8_t kDriveA = 1;  // FCB drive byte

void setPath(std::array<char, kCopyPathBytes>& path, std::string_view prefix, const char* bareName) {
  path.fill(0);
  std::string_view name(bareName, strnlen(bareName, kCopyPathBytes));
  size_t prefixBytes = std::min(prefix.size(), path.size() - 1);
  std::copy_n(prefix.begin(), prefixBytes, path.begin());
  std::copy_n(name.begin(), std::min(name.size(), path.size() - 1 - prefixBytes), path.begin() + prefixBytes);
}

}  // namespace

FileCopy::FileCopy(Services& pc, Console& console, Frame& frame, WorkBuffer& buffer, const CopyFailureStyle& style)
    : pc_(pc), console_(console), frame_(frame), buffer_(buffer), style_(style) {}

void FileCopy::showFailure(DosError error, const char* label, const char* path) {
  paintPanel(frame_, pc_.bios(), style_.errorPanel);
  showDosError(console_, style_.errorStyle, error);
  console_.indentCursor();
  console_.writeText(label);
  console_.writeText(path);
}

void FileCopy::showNoRoom() {
  paintPanel(frame_, pc_.bios(), style_.noRoomPanel);
  console_.showMessageLine("\r\n\n", style_.noRoomText);
  console_.indentCursor();
  console_.writeText(style_.inputLabel);
  console_.writeText(state_.inputPath.data());
}

bool FileCopy::openInputFile() {
  state_.openFailed = false;
  pc_.dos().selectDrive(state_.inputDrive);
  DosResult<uint16_t> opened = pc_.dos().openFile(state_.inputPath.data(), OpenMode::Read);
  if (!opened.ok()) {
    state_.openFailed = true;
    showFailure(opened.error, style_.inputLabel, state_.inputPath.data());
    return false;
  }
  state_.inputHandle = opened.value;
  state_.savedStamp = readFileStamp(pc_.dos(), state_.inputHandle);
  return true;
}

bool FileCopy::createOutputFile() {
  state_.openFailed = false;
  pc_.dos().selectDrive(state_.outputDrive);
  DosResult<uint16_t> created = pc_.dos().createFile(state_.outputPath.data(), kNormalAttributes);
  if (!created.ok()) {
    state_.openFailed = true;
    showFailure(created.error, style_.outputLabel, state_.outputPath.data());
    return false;
  }
  state_.outputHandle = created.value;
  return true;
}

bool FileCopy::readChunk() {
  state_.readFailed = false;
  state_.endOfInput = false;
  pc_.dos().selectDrive(state_.inputDrive);
  std::memset(buffer_.data(), 0, std::min(filledBytes_, buffer_.sizeBytes()));
  DosResult<uint16_t> read =
      pc_.dos().readFile(state_.inputHandle, std::span<uint8_t>(buffer_.data(), buffer_.sizeBytes()));
  if (!read.ok()) {
    filledBytes_ = UINT32_MAX;
    state_.readFailed = true;
    showFailure(read.error, style_.inputLabel, state_.inputPath.data());
    return false;
  }
  state_.bytesRead = read.value;
  filledBytes_ = read.value;
  state_.endOfInput = read.value == 0;
  return true;
}

bool FileCopy::writeChunk() {
  state_.writeFailed = false;
  state_.noRoom = false;
  pc_.dos().selectDrive(state_.outputDrive);
  DosResult<uint16_t> written =
      pc_.dos().writeFile(state_.outputHandle, std::span<const uint8_t>(buffer_.data(), state_.bytesRead));
  if (!written.ok()) {
    state_.writeFailed = true;
    showFailure(written.error, style_.outputLabel, state_.outputPath.data());
    return false;
  }
  if (written.value < state_.bytesRead) {
    state_.noRoom = true;
    showNoRoom();
    return false;
  }
  return true;
}

bool FileCopy::closeInputFile() {
  state_.closeFailed = false;
  pc_.dos().selectDrive(state_.inputDrive);
  if (DosStatus closed = pc_.dos().closeFile(state_.inputHandle); !closed.ok()) {
    state_.closeFailed = true;
    showFailure(closed.error, style_.inputLabel, state_.inputPath.data());
    return false;
  }
  return true;
}

bool FileCopy::closeOutputFile() {
  state_.closeFailed = false;
  pc_.dos().selectDrive(state_.outputDrive);
  if (DosStatus closed = pc_.dos().closeFile(state_.outputHandle); !closed.ok()) {
    state_.closeFailed = true;
    showFailure(closed.error, style_.outputLabel, state_.outputPath.data());
    return false;
  }
  return true;
}

void FileCopy::removeOutputFile() {
  state_.deleteFailed = false;
  pc_.dos().selectDrive(state_.outputDrive);
  if (DosStatus removed = pc_.dos().deleteFile(state_.outputPath.data()); !removed.ok()) {
    state_.deleteFailed = true;
    showFailure(removed.error, style_.outputLabel, state_.outputPath.data());
  }
}

bool FileCopy::restoreFileTime() {
  state_.closeFailed = false;
  pc_.dos().selectDrive(state_.outputDrive);
  if (DosStatus stamped = stampClosedFile(pc_.dos(), state_.outputPath.data(), state_.savedStamp); !stamped.ok()) {
    state_.closeFailed = true;
    showFailure(stamped.error, style_.outputLabel, state_.outputPath.data());
    return false;
  }
  return true;
}

void FileCopy::setInputPath(std::string_view prefix, const char* bareName) {
  setPath(state_.inputPath, prefix, bareName);
}

void FileCopy::setOutputPath(std::string_view prefix, const char* bareName) {
  setPath(state_.outputPath, prefix, bareName);
  state_.savedOutputPath = state_.outputPath;
  state_.savedOutputLength = static_cast<uint8_t>(strnlen(state_.outputPath.data(), kCopyPathBytes));
}

void FileCopy::restoreOutputPath() { state_.outputPath = state_.savedOutputPath; }

FileCopy::TransferEnd FileCopy::transfer(FileCopyDialogue& dialogue) {
  while (true) {
    if (!readChunk()) return TransferEnd::Failed;
    if (state_.endOfInput) return TransferEnd::Done;
    if (!writeChunk()) return state_.noRoom ? TransferEnd::NoRoom : TransferEnd::Failed;
    if (!dialogue.chunkWritten(state_.bytesRead)) {
      state_.noRoom = true;
      return TransferEnd::NoRoom;
    }
  }
}

// Open the input; then, diskette after diskette until the file is whole on
// one: the room test, create, copy; a full diskette loses its partial copy.
CopyOutcome FileCopy::copyFile(FileCopyDialogue& dialogue) {
  if (!openInputFile()) return CopyOutcome::Failed;
  while (true) {
    if (!dialogue.roomForFile()) {
      state_.noRoom = true;
      closeInputFile();
    } else {
      if (!createOutputFile()) {
        closeInputFile();
        return CopyOutcome::Failed;
      }
      dialogue.showProgress();
      TransferEnd end = transfer(dialogue);
      if (end == TransferEnd::Done) break;
      closeInputFile();
      closeOutputFile();
      if (end == TransferEnd::Failed) return CopyOutcome::Failed;
      removeOutputFile();
    }
    if (!dialogue.nextDiskette()) return CopyOutcome::Stopped;
    restoreOutputPath();
    if (!openInputFile()) return CopyOutcome::Failed;
  }
  dialogue.endOfFile();
  bool inputClosed = closeInputFile();
  // After the input's failure, shown already, the output is closed without
  // a second message: the copy fails either way.
  bool outputClosed = inputClosed ? closeOutputFile() : (pc_.dos().closeFile(state_.outputHandle).ignore(), false);
  if (!inputClosed || !outputClosed) return CopyOutcome::Failed;
  return restoreFileTime() ? CopyOutcome::Copied : CopyOutcome::Failed;
}

bool eraseOutputDiskette(DosServices& dos) {
  std::array<uint8_t, fcb::kNormalBytes> deleteFcb{};
  deleteFcb[fcb::kDrive] = kDriveA;
  std::fill_n(deleteFcb.begin() + fcb::kName, fcb::kNameBytes, '?');
  return dos.fcbDelete(deleteFcb) == fcb::kSuccess;
}

}  // namespace zel
