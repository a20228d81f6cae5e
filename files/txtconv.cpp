#include "files/txtconv.h"

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, true, 41, 7, "Copy and Convert Text File", "\r\n"};
constexpr Panel kPanel{PanelKind::Plain, {1, 1, 16, 59, 0x1E}};

constexpr int kPauseSeconds = 2;

constexpr char kProgress[] = " * copy is now executing !  ";
constexpr char kNextDiskette[] = " * insert next formatted disk, press \"c\" to continue or esc to stop ! *";
constexpr char kEndOfFile[] = " * normal end of file on ";
constexpr char kRefusal[] = " * cant copy / convert to same drive directory ! ";

}  // namespace

// Comparisons in place of a table, so that the loop runs many bytes a step:
// 07h to 0Dh but 0Bh (vertical tab) are the controls kept.
void convertToText(std::span<const uint8_t> bytes, uint8_t* into) {
  for (size_t index = 0; index < bytes.size(); ++index) {
    uint8_t byte = bytes[index];
    bool text = static_cast<uint8_t>(byte - 0x20) < 0x60;
    bool control = static_cast<uint8_t>(byte - 0x07) < 0x07 && byte != 0x0B;
    into[index] = text || control ? byte : ' ';
  }
}

Txtconv::Txtconv(Services& pc)
    : pc_(pc),
      console_(pc),
      frame_(pc, console_),
      banner_(kBanner),
      context_(pc, console_, kTransferContext),
      transfer_(pc, console_, kTxtconvTexts) {}

void Txtconv::run() {
  frame_.saveScreen();
  frame_.readColourConfig();
  context_.saveDirectory();
  frame_.keepCursorShape();
  PassEnd next = PassEnd::NewPass;
  while (next == PassEnd::NewPass) next = onePass();
  end();
}

PassEnd Txtconv::onePass() {
  frame_.paintBackground();
  frame_.stampBanner(banner_);
  frame_.showBanner(banner_);
  console_.writeText("\r\n\n");
  if (!transfer_.chooseDrive(Side::Input)) return PassEnd::EndProgram;
  transfer_.enterFileName(Side::Input);
  if (transfer_.openInput() == StepResult::Failure) return transfer_.continuePrompt();
  if (!transfer_.chooseDrive(Side::Output)) return PassEnd::EndProgram;
  transfer_.enterFileName(Side::Output);
  if (transfer_.sameFile()) return refuseSameFile();
  if (transfer_.createOutput() == StepResult::Failure) {
    // A step shows its own failure; the dialogue goes on the same way.
    ignore(transfer_.closeInput());
    return transfer_.continuePrompt();
  }
  return transfer();
}

// Creating the output over the input would empty it before it is read.
PassEnd Txtconv::refuseSameFile() {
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

PassEnd Txtconv::transfer() {
  return transfer_.copyOverDiskettes(
      frame_, kNextDiskette, [this] { return convertBlocks(); }, [this] { return finishCopy(); });
}

void Txtconv::showProgressPanel() {
  paintPanel(frame_, pc_.bios(), kPanel);
  transfer_.showProgress(kProgress);
}

// Done at the end of the input; Failure after a read or write failure, the
// files closed (the output keeps what was written); Short when the output
// disk filled.
WriteOutcome Txtconv::convertBlocks() {
  showProgressPanel();
  for (;;) {
    ReadOutcome read = transfer_.readBlock(input_);
    if (read == ReadOutcome::EndOfFile) return WriteOutcome::Done;
    WriteOutcome wrote = WriteOutcome::Failure;
    if (read == ReadOutcome::Data) {
      convertToText(std::span<const uint8_t>(input_).first(transfer_.blockCount()), output_.data());
      wrote = transfer_.writeBlock(output_);
    }
    if (wrote == WriteOutcome::Done) {
      pc_.tick();
      continue;
    }
    if (wrote == WriteOutcome::Failure) {
      // A step shows its own failure; the dialogue goes on the same way.
      ignore(transfer_.closeInput());
      ignore(transfer_.closeOutput());
    }
    return wrote;
  }
}

PassEnd Txtconv::finishCopy() {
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

void Txtconv::end() {
  context_.restoreDirectory();
  frame_.exitProgram();
}

}  // namespace zel
