#include "files/filecm.h"

#include <algorithm>
#include <cstring>

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, true, 41, 11, "File Copy / Move", "\r\n"};
// Down to row 16, as the other transfer programs' boxes: a failure in
// the block loop (its message, the name line and the continue prompt,
// from row 11) stays inside.
constexpr Panel kPanel{PanelKind::Framed, {1, 1, 16, 59, 0x1E}};
constexpr WorkBufferVariant kBuffer{kWorkBufferParagraphs, " ", "\r\n"};

constexpr int kProgressWord = 3, kEndWord = 14, kWordBytes = 4;
constexpr int kSkippedLeadingBytes = 2;
constexpr int kPauseSeconds = 2;
constexpr Box kDeleteBox{17, 2, 21, 59, 0x1F};

constexpr char kOperationWords[] = "copymove";
constexpr char kOperationQuestion[] = " * copy or move ? ( reply 'c' or 'm' ) : ";
constexpr char kRefusal[] = " * cant copy / move to same drive directory ! ";
constexpr char kNextDiskette[] = " * insert next formatted disk, press 'c' to continue or esc to stop ! *";
constexpr char kDeleted[] = " * successful file delete  ";
constexpr char kNameTooLong[] = " * input name on the command line is longer than 29 characters ! ";

}  // namespace

Filecm::Filecm(Services& pc, std::string_view commandTail)
    : pc_(pc),
      commandTail_(commandTail),
      console_(pc),
      frame_(pc, console_),
      banner_(kBanner),
      context_(pc, console_, kTransferContext),
      buffer_(pc, console_, kBuffer),
      transfer_(pc, console_, kFilecmTexts) {}

void Filecm::run() {
  readCommandTail();
  frame_.saveScreen();
  frame_.readColourConfig();
  context_.saveDirectory();
  frame_.keepCursorShape();
  buffer_.allocateWorkBuffer();
  if (buffer_.allocationFailed()) end();
  PassEnd next = commandLine_ ? commandLinePass() : onePass();
  while (next == PassEnd::NewPass) next = onePass();
  end();
}

// The first word of the tail, after at most two leading control characters
// or blanks. A word longer than the name field is refused, not cut: a cut
// name could name another file.
void Filecm::readCommandTail() {
  if (commandTail_.empty()) return;
  std::string_view tail = commandTail_;
  for (int skipped = 0; skipped < kSkippedLeadingBytes && !tail.empty(); ++skipped) {
    if (static_cast<uint8_t>(tail.front()) > 0x20) break;
    tail.remove_prefix(1);
  }
  auto isEnd = [](char byte) { return static_cast<uint8_t>(byte) <= 0x20; };
  std::string_view word = tail.substr(0, std::find_if(tail.begin(), tail.end(), isEnd) - tail.begin());
  commandLine_ = true;
  commandNameTooLong_ = word.size() > size_t{kTransferNameBytes - 1};
  if (!commandNameTooLong_) transfer_.setInputName(word);
}

void Filecm::paintPass() {
  frame_.paintBackground();
  frame_.stampBanner(banner_);
  setOperationWord(kOperationWords);
  operation_ = Operation::Copy;
  frame_.showBanner(banner_);
  console_.writeText("\r\n\n");
}

PassEnd Filecm::onePass() {
  paintPass();
  if (!transfer_.chooseDrive(Side::Input)) return PassEnd::EndProgram;
  transfer_.enterFileName(Side::Input);
  return fromOpenInput();
}

PassEnd Filecm::commandLinePass() {
  if (commandNameTooLong_) {
    paintPass();
    console_.showMessageLine("\r\n\n", kNameTooLong);
    return transfer_.continuePrompt();
  }
  setOperationWord(kOperationWords);
  transfer_.setInputDrive(context_.startDrive());
  return fromOpenInput();
}

PassEnd Filecm::fromOpenInput() {
  if (transfer_.openInput() == StepResult::Failure) return transfer_.continuePrompt();
  inputStamp_ = readFileStamp(pc_.dos(), transfer_.inputHandle());
  if (!transfer_.chooseDrive(Side::Output)) return PassEnd::EndProgram;
  transfer_.enterFileName(Side::Output);
  if (transfer_.sameFile()) return refuseSameFile();
  if (transfer_.createOutput() == StepResult::Failure) {
    // A step shows its own failure; the dialogue goes on the same way.
    ignore(transfer_.closeInput());
    return transfer_.continuePrompt();
  }
  askOperation();
  return transfer();
}

PassEnd Filecm::refuseSameFile() {
  // A step shows its own failure; the dialogue goes on the same way.
  ignore(transfer_.closeInput());
  paintPanel(frame_, pc_.bios(), kPanel);
  console_.showMessageLine("\r\n\n", kRefusal);
  console_.writeText("\r\n\n");
  transfer_.showNameLine(Side::Input);
  console_.writeText("\r\n\n");
  transfer_.showNameLine(Side::Output);
  return transfer_.continuePrompt();
}

void Filecm::askOperation() {
  console_.showMessageLine("\r\n\n", kOperationQuestion);
  if (console_.readReply() == 'm') {
    operation_ = Operation::Move;
    setOperationWord(kOperationWords + kWordBytes);
  }
}

void Filecm::setOperationWord(const char* word) {
  std::memcpy(progressText_.data() + kProgressWord, word, kWordBytes);
  std::memcpy(endText_.data() + kEndWord, word, kWordBytes);
}

PassEnd Filecm::transfer() {
  return transfer_.copyOverDiskettes(
      frame_, kNextDiskette, [this] { return copyBlocks(); }, [this] { return finishCopy(); });
}

void Filecm::showProgressPanel() {
  paintPanel(frame_, pc_.bios(), kPanel);
  transfer_.showProgress(progressText_.data());
}

// Done at the end of the input; Failure after a read or write failure, the
// files closed; Short when the output disk filled.
WriteOutcome Filecm::copyBlocks() {
  showProgressPanel();
  ClearedBlocks blocks(buffer_, transfer_);
  for (;;) {
    ReadOutcome read = blocks.readNext();
    if (read == ReadOutcome::EndOfFile) return WriteOutcome::Done;
    WriteOutcome wrote = read == ReadOutcome::Data ? transfer_.writeBlock(blocks.block()) : WriteOutcome::Failure;
    if (wrote == WriteOutcome::Done) {
      pc_.tick();
      continue;
    }
    if (wrote == WriteOutcome::Failure) {
      // A copy cut short never stands under the output's name as if whole.
      // A step shows its own failure; the dialogue goes on the same way.
      ignore(transfer_.closeInput());
      ignore(transfer_.closeOutput());
      ignore(transfer_.deleteOutput());
    }
    return wrote;
  }
}

// A move deletes its input only when the whole copy was written, closed
// and given the input's date and time without a failure.
PassEnd Filecm::finishCopy() {
  console_.showMessageLine("\r\n\n", endText_.data());
  console_.writeText(transfer_.inputName());
  bool inputClosed = transfer_.closeInput() == StepResult::Success;
  bool outputClosed = transfer_.closeOutput() == StepResult::Success;
  if (!inputClosed || !outputClosed) return transfer_.continuePrompt();
  if (!stampCopy()) return transfer_.continuePrompt();
  if (operation_ == Operation::Move) deleteInput();
  transfer_.pauseSeconds(kPauseSeconds);
  return PassEnd::NewPass;
}

bool Filecm::stampCopy() {
  pc_.dos().selectDrive(transfer_.outputDrive());
  DosStatus stamped = stampClosedFile(pc_.dos(), transfer_.outputName(), inputStamp_);
  if (stamped.ok()) return true;
  showDosError(console_, DosErrorStyle::LeadingBlank, stamped.error);
  transfer_.showNameLine(Side::Output);
  return false;
}

void Filecm::deleteInput() {
  pc_.dos().selectDrive(transfer_.inputDrive());
  DosStatus deleted = pc_.dos().deleteFile(transfer_.inputName());
  drawBox(pc_.bios(), kDeleteBox);
  if (deleted.ok()) {
    console_.showMessageLine("\r\n", kDeleted);
    console_.showMessageLine("\r\n", transfer_.inputDriveLine());
    transfer_.showNameLine(Side::Input);
    return;
  }
  showDosError(console_, DosErrorStyle::LeadingBlank, deleted.error);
  transfer_.showNameLine(Side::Input);
}

void Filecm::end() {
  context_.restoreDirectory();
  buffer_.freeWorkBuffer();
  frame_.exitProgram();
}

}  // namespace zel
