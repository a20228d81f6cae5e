#include "backup/bklarge.h"

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, true, 41, 9, "Backup Large File(s)", "\r\n"};
constexpr Panel kProgressPanel{PanelKind::Plain, {1, 1, 16, 59, 0x1F}};
constexpr WorkBufferVariant kBuffer{kWorkBufferParagraphs, "\r\n\n ", "\r\n"};

constexpr int kPauseSeconds = 3;

constexpr char kProgress[] = " * copy is now executing !  ";
constexpr char kDiskFull[] = " * not enough room for this file on output disk ! * \r\n\n";
constexpr char kNextDiskette[] = " * insert next formatted disk, press \"c\" to continue or esc to stop ! *";
constexpr char kEndOfFile[] = " * successful copy of file ";

}  // namespace

Bklarge::Bklarge(Services& pc)
    : pc_(pc),
      console_(pc),
      frame_(pc, console_),
      banner_(kBanner),
      context_(pc, console_, kTransferContext),
      buffer_(pc, console_, kBuffer),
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

PassEnd Bklarge::onePass() {
  frame_.paintBackground();
  frame_.stampBanner(banner_);
  frame_.showBanner(banner_);
  console_.writeText("\r\n\n");
  if (!transfer_.chooseDrive(Side::Input)) return PassEnd::EndProgram;
  transfer_.enterFileName(Side::Input);
  if (transfer_.openInput() == StepResult::Failure) return transfer_.continuePrompt();
  if (!transfer_.chooseDrive(Side::Output)) return PassEnd::EndProgram;
  transfer_.enterFileName(Side::Output);
  if (transfer_.createOutput() == StepResult::Failure) {
    // A step shows its own failure; the dialogue goes on the same way.
    ignore(transfer_.closeInput());
    return transfer_.continuePrompt();
  }
  showProgressPanel();
  return copyBlocks();
}

void Bklarge::showProgressPanel() {
  paintPanel(frame_, pc_.bios(), kProgressPanel);
  transfer_.showProgress(kProgress);
}

PassEnd Bklarge::copyBlocks() {
  ClearedBlocks blocks(buffer_, transfer_);
  for (;;) {
    ReadOutcome read = blocks.readNext();
    if (read == ReadOutcome::EndOfFile) return finishCopy();
    if (read == ReadOutcome::Failure) return closeBothAndContinue();
    WriteOutcome wrote = transfer_.writeBlock(blocks.block());
    if (wrote == WriteOutcome::Failure) return closeBothAndContinue();
    if (wrote == WriteOutcome::Short) {
      Carry carry = nextDiskette();
      if (carry == Carry::Stop) return PassEnd::EndProgram;
      if (carry == Carry::Failed) return transfer_.continuePrompt();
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

PassEnd Bklarge::finishCopy() {
  console_.writeText("\r\n\n");
  console_.writeText("\r\n\n");
  console_.indentCursor();
  console_.writeText(kEndOfFile);
  console_.writeText(transfer_.inputName());
  transfer_.pauseSeconds(kPauseSeconds);
  bool inputClosed = transfer_.closeInput() == StepResult::Success;
  bool outputClosed = transfer_.closeOutput() == StepResult::Success;
  return inputClosed && outputClosed ? PassEnd::NewPass : transfer_.continuePrompt();
}

PassEnd Bklarge::closeBothAndContinue() {
  // A step shows its own failure; the dialogue goes on the same way.
  ignore(transfer_.closeInput());
  ignore(transfer_.closeOutput());
  return transfer_.continuePrompt();
}

void Bklarge::end() {
  context_.restoreDirectory();
  buffer_.freeWorkBuffer();
  frame_.exitProgram();
}

}  // namespace zel
