#include "backup/bklarge.h"

namespace zel {
namespace {

constexpr int kPauseSeconds = 3;

constexpr char kProgress[] = " * copy is now executing !  ";
constexpr char kDiskFull[] = " * not enough room for this file on output disk ! * \r\n\n";
constexpr char kNextDiskette[] = " * insert next formatted disk, press \"c\" to continue or esc to stop ! *";
constexpr char kEndOfFile[] = " * successful copy of file ";
constexpr char kContinue[] = " * press \"c\" to continue, or esc to stop *";

}  // namespace

Bklarge::Bklarge(Services& pc)
    : pc_(pc),
      console_(pc),
      frame_(pc, console_),
      banner_(bannerVariant("bklarge")),
      context_(pc, console_, "bklarge"),
      buffer_(pc, console_, workBufferVariant("bklarge")),
      transfer_(pc, console_, kBklargeTexts) {}

void Bklarge::run() {
  frame_.saveScreen();
  frame_.readColourConfig();
  context_.saveDirectory();
  frame_.keepCursorShape();
  buffer_.allocateWorkBuffer();
  if (buffer_.allocationFailed()) end();
  PassEnd next = PassEnd::NewPass;
  while (next == PassEnd::NewPass) next = onePass();
  end();
}

Bklarge::PassEnd Bklarge::onePass() {
  frame_.paintBackground();
  frame_.stampBanner(banner_);
  frame_.showBanner(banner_);
  console_.writeText("\r\n\n");
  if (!transfer_.chooseDrive(Side::Input)) return PassEnd::EndProgram;
  transfer_.enterFileName(Side::Input);
  if (transfer_.openInput() == StepResult::Failure) return continuePrompt();
  if (!transfer_.chooseDrive(Side::Output)) return PassEnd::EndProgram;
  transfer_.enterFileName(Side::Output);
  if (transfer_.createOutput() == StepResult::Failure) {
    // A step shows its own failure; the dialogue goes on the same way.
    ignore(transfer_.closeInput());
    return continuePrompt();
  }
  showProgressPanel();
  return copyBlocks();
}

void Bklarge::showProgressPanel() {
  paintPanelScreen(pc_.bios(), panelOf("bklarge").box);
  transfer_.showProgress(kProgress);
}

Bklarge::PassEnd Bklarge::copyBlocks() {
  std::span<uint8_t> block(buffer_.data(), buffer_.sizeBytes());
  // Only a read fills the buffer: after the first clearing, clearing what
  // the last read filled leaves it all zeros again.
  uint32_t filled = buffer_.sizeBytes();
  for (;;) {
    buffer_.clearWorkBuffer(filled);
    ReadOutcome read = transfer_.readBlock(block);
    filled = transfer_.blockCount();
    if (read == ReadOutcome::EndOfFile) return finishCopy();
    if (read == ReadOutcome::Failure) return closeBothAndContinue();
    WriteOutcome wrote = transfer_.writeBlock(block);
    if (wrote == WriteOutcome::Failure) return closeBothAndContinue();
    if (wrote == WriteOutcome::Short) {
      Carry carry = nextDiskette();
      if (carry == Carry::Stop) return PassEnd::EndProgram;
      if (carry == Carry::Failed) return continuePrompt();
      showProgressPanel();
    }
    pc_.tick();
  }
}

// The piece on the full diskette is complete and stays; the next diskette
// gets the same name and first the bytes of the block that did not fit.
Bklarge::Carry Bklarge::nextDiskette() {
  written_ = transfer_.written();
  remaining_ = static_cast<uint16_t>(transfer_.blockCount() - written_);
  frame_.paintBackground();
  console_.showMessageLine("\r\n\n", kDiskFull);
  transfer_.showOutputNameLine();
  // A step shows its own failure; the dialogue goes on the same way.
  ignore(transfer_.closeOutput());
  console_.showMessageLine("\r\n\n", kNextDiskette);
  uint8_t key = console_.readReply();
  if (key != 'c' && key != kReturnKey) return Carry::Stop;
  transfer_.restoreOutputName();
  if (transfer_.createOutput() == StepResult::Failure) {
    // A step shows its own failure; the dialogue goes on the same way.
    ignore(transfer_.closeInput());
    return Carry::Failed;
  }
  std::span<const uint8_t> rest(buffer_.data() + written_, remaining_);
  pc_.dos().selectDrive(transfer_.outputDrive());
  DosResult<uint16_t> wrote = pc_.dos().writeFile(transfer_.outputHandle(), rest);
  if (wrote.ok() && wrote.value == remaining_) return Carry::GoOn;
  // The rest of a block must fit one diskette. DOS's own failure is shown
  // with its message; a rest that does not fit only names the output, one
  // empty line below the question.
  if (wrote.ok()) {
    console_.writeText("\r\n\n");
  } else {
    showDosError(console_, DosErrorStyle::LeadingBlank, wrote.error);
  }
  transfer_.showOutputNameLine();
  // A step shows its own failure; the dialogue goes on the same way.
  ignore(transfer_.closeInput());
  ignore(transfer_.closeOutput());
  return Carry::Failed;
}

Bklarge::PassEnd Bklarge::finishCopy() {
  console_.writeText("\r\n\n");
  console_.writeText("\r\n\n");
  console_.indentCursor();
  console_.writeText(kEndOfFile);
  console_.writeText(transfer_.inputName());
  transfer_.pauseSeconds(kPauseSeconds);
  bool inputClosed = transfer_.closeInput() == StepResult::Success;
  bool outputClosed = transfer_.closeOutput() == StepResult::Success;
  return inputClosed && outputClosed ? PassEnd::NewPass : continuePrompt();
}

Bklarge::PassEnd Bklarge::closeBothAndContinue() {
  // A step shows its own failure; the dialogue goes on the same way.
  ignore(transfer_.closeInput());
  ignore(transfer_.closeOutput());
  return continuePrompt();
}

Bklarge::PassEnd Bklarge::continuePrompt() {
  console_.showMessageLine("\r\n\n", kContinue);
  console_.writeText("  ");
  return console_.readReply() == 'c' ? PassEnd::NewPass : PassEnd::EndProgram;
}

void Bklarge::end() {
  context_.restoreDirectory();
  buffer_.freeWorkBuffer();
  frame_.exitProgram();
}

}  // namespace zel
