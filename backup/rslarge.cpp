#include "backup/rslarge.h"

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, true, 41, 10, "Restore Large File", "\r\n"};
constexpr Panel kProgressPanel{PanelKind::Plain, {1, 1, 16, 59, 0x1F}};
constexpr WorkBufferVariant kBuffer{kWorkBufferParagraphs, "\r\n\n ", "\r\n"};

constexpr char kProgress[] = " * copy is now executing !  ";
constexpr char kOutputFull[] = " * ran out of space on output !!!!!! *\r\n\n";
constexpr const char* kEndOfPiece[] = {
    " *  End of file on input diskette file. \r\n\n",
    " *  Remove this diskette and put the \r\n\n",
    " *  next diskette in input drive. \r\n\n",
    " *  Then press \"c\" to continue. \r\n\n",
    " *  Or if there are no more diskettes, press Esc to stop !",
};

}  // namespace

Rslarge::Rslarge(Services& pc)
    : pc_(pc),
      console_(pc),
      frame_(pc, console_),
      banner_(kBanner),
      context_(pc, console_, kTransferContext),
      buffer_(pc, console_, kBuffer),
      transfer_(pc, console_, kRslargeTexts) {}

void Rslarge::run() {
  frame_.saveScreen();
  context_.saveDirectory();
  frame_.readColourConfig();
  frame_.keepCursorShape();
  buffer_.allocateWorkBuffer();
  if (buffer_.allocationFailed()) end();
  PassEnd next = PassEnd::NewPass;
  while (next == PassEnd::NewPass) next = onePass();
  end();
}

PassEnd Rslarge::onePass() {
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
  return joinPieces();
}

void Rslarge::showProgressPanel() {
  paintPanel(frame_, pc_.bios(), kProgressPanel);
  transfer_.showProgress(kProgress);
}

PassEnd Rslarge::joinPieces() {
  ClearedBlocks blocks(buffer_, transfer_);
  for (;;) {
    ReadOutcome read = blocks.readNext();
    if (read == ReadOutcome::Failure) return closeBothAndContinue();
    if (read == ReadOutcome::EndOfFile) {
      NextPiece next = askNextPiece();
      if (next == NextPiece::Failed) return transfer_.continuePrompt();
      if (next == NextPiece::NoMore) {
        // The joined file is complete only when it closes without a failure;
        // a failure stays on the screen at the continue prompt.
        if (transfer_.closeOutput() == StepResult::Failure) return transfer_.continuePrompt();
        return PassEnd::EndProgram;
      }
      showProgressPanel();
      continue;
    }
    WriteOutcome wrote = transfer_.writeBlock(blocks.block());
    if (wrote == WriteOutcome::Failure) return closeBothAndContinue();
    if (wrote == WriteOutcome::Short) return outputFull();
    pc_.tick();
  }
}

// The output keeps what was written.
PassEnd Rslarge::outputFull() {
  console_.indentCursor();
  console_.writeText(kOutputFull);
  transfer_.showOutputNameLine();
  return closeBothAndContinue();
}

Rslarge::NextPiece Rslarge::askNextPiece() {
  // A step shows its own failure; the dialogue goes on the same way.
  ignore(transfer_.closeInput());
  frame_.paintBackground();
  console_.writeText("\r\n\n");
  for (const char* line : kEndOfPiece) {
    console_.indentCursor();
    console_.writeText(line);
  }
  console_.writeText("  ");
  if (console_.readReply() != 'c') return NextPiece::NoMore;
  if (transfer_.openInput() == StepResult::Success) return NextPiece::Open;
  // A step shows its own failure; the dialogue goes on the same way.
  ignore(transfer_.closeOutput());
  return NextPiece::Failed;
}

PassEnd Rslarge::closeBothAndContinue() {
  // A step shows its own failure; the dialogue goes on the same way.
  ignore(transfer_.closeInput());
  ignore(transfer_.closeOutput());
  return transfer_.continuePrompt();
}

void Rslarge::end() {
  context_.restoreDirectory();
  buffer_.freeWorkBuffer();
  frame_.exitProgram();
}

}  // namespace zel
