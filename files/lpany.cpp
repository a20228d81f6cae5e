#include "files/lpany.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace zel {
namespace {

constexpr BannerVariant kBanner{"", 2, false, 40, 8, "List / Print Any File", "\r\n\n"};
constexpr Panel kPanel{PanelKind::Framed, {1, 1, 14, 59, 0x1E}};
constexpr DirectoryContextVariant kContext{"* current directory path error *"};

constexpr uint8_t kEnter = 0x0D, kFormFeed = 0x0C;
constexpr uint8_t kDumpScreen = 0x1E, kDumpFrame = 0x6E, kDumpBorder = 1;
constexpr uint16_t kStandardOutput = 1;
constexpr int kDumpLines = kDumpBlockBytes / kDumpLineBytes;
constexpr int kPrintNameBytes = 50;  // "* file name = ", the name field and one NUL

constexpr char kDrivePrompt[] = "* drive ? - a, b, c, d, e, or f - press Esc to stop :  ";
constexpr char kNamePrompt1[] = "* key in file name ( \\path\\name.ext ),\r\n\n";
constexpr char kNamePrompt2[] = "* ( max = 35 bytes )  ===>  ";
constexpr char kListOrPrint[] = "* list or print ? ( l or p ) :  ";
constexpr char kListPrompt[] = " ( press enter for next buffer, or esc to stop ) ";
constexpr char kPrintPrompt[] = " ( press enter for next buffer, \"p\" to print, esc to stop ) ";
constexpr char kEndOfFile[] = "* end of file *";
constexpr char kFileNameLine[] = "* file name = ";
constexpr char kContinuePrompt[] = "* press 'c' to continue, Esc to stop :  ";
// Bright yellow on blue for a console driver that reads colour sequences.
constexpr char kConsoleColours[] = "\x1B[1;44;33m";

// Characters as the bytes a service takes.
std::span<const uint8_t> asBytes(std::span<const char> characters) {
  return {reinterpret_cast<const uint8_t*>(characters.data()), characters.size()};
}

}  // namespace

uint8_t dumpCharacter(uint8_t byte, DumpMode mode) {
  if (mode == DumpMode::Print) return byte >= 0x20 && byte <= 0x7F ? byte : ' ';
  return screenCharacter(byte);
}

Lpany::Lpany(Services& pc)
    : pc_(pc),
      console_(pc),
      frame_(pc, console_),
      banner_(kBanner),
      context_(pc, console_, kContext),
      printer_(pc, console_) {}

void Lpany::run() {
  frame_.saveScreen();
  context_.saveDirectory();
  frame_.readColourConfig();
  frame_.keepCursorShape();
  while (true) onePass();
}

void Lpany::onePass() {
  frame_.paintBackground();
  pc_.bios().setCursorPosition(0, 2, 0);
  frame_.stampBanner(banner_);
  frame_.showBanner(banner_);
  DriveReply drive = chooseDriveAToF(pc_, console_, kDrivePrompt);
  if (drive == DriveReply::Stop) end();
  if (drive == DriveReply::Again) return;
  enterName();
  console_.showMessageLine("\r\n\n", kListOrPrint);
  choice_ = console_.readReply() == 'l' ? 'l' : 'p';
  auto opened = pc_.dos().openFile(name_.data(), OpenMode::Read);
  if (!opened.ok()) {
    showFailure(opened.error);
    return endLines();
  }
  handle_ = opened.value;
  fileOpen_ = true;
  blockPosition_ = 0;
  blockLoop();
}

void Lpany::enterName() {
  console_.showMessageLine("\r\n\n", kNamePrompt1);
  console_.indentCursor();
  console_.writeText(kNamePrompt2);
  lineBuffer_.maximum = kDumpNameBytes;
  console_.readLine(lineBuffer_, std::span<char>(name_.data(), kDumpNameBytes), FieldFill::Zeros);
}

void Lpany::blockLoop() {
  while (true) {
    block_.fill(0);
    auto read = pc_.dos().readFile(handle_, block_);
    if (!read.ok()) {
      showFailure(read.error);
      closeFile();
      return endLines();
    }
    if (read.value == 0) break;
    DumpEnd ended = DumpEnd::Next;
    if (choice_ == 'l') {
      ended = listDump();
    } else {
      if (printer_.checkPrinter()) {
        printer_.showPrinterError();
        printerFailed_ = true;
        closeFile();
        end();
      }
      ended = printDump();
    }
    if (ended == DumpEnd::Stop) {
      if (!closeFile()) endLines();
      return;
    }
    blockPosition_ += read.value;
  }
  paintPanel(frame_, pc_.bios(), kPanel);
  console_.showMessageLine("\r\n\n", kEndOfFile);
  if (!closeFile()) return endLines();
  console_.writeText("\r\n\n");
  endLines();
}

// The sequence to standard output goes where DOS sends it: a console
// without a colour driver shows it as characters, which the frame then
// covers.
void Lpany::paintDumpScreen() {
  BiosServices& bios = pc_.bios();
  bios.setCursorPosition(0, 0, 0);
  bios.setBackgroundColour(kDumpBorder);
  bios.writeCharAttr(' ', kDumpScreen, 0, kScreenRows * kScreenColumns);
  const auto* colours = reinterpret_cast<const uint8_t*>(kConsoleColours);
  // What a console does with the sequence is not the dump's concern.
  pc_.dos().writeFile(kStandardOutput, std::span<const uint8_t>(colours, sizeof(kConsoleColours) - 1)).ignore();
  frame_.drawScreenFrame(kDumpFrame);
}

// A dump line: nine blanks, then each byte's character and a blank; then
// " 0000   " with the line's offset, the bytes in hex; each with CR LF.
constexpr size_t kCharacterLineBytes = 9 + kDumpLineBytes * 2 + 2;
constexpr size_t kHexLineBytes = 8 + kDumpLineBytes * 2 + 2;

void Lpany::showBlock(DumpMode mode) {
  paintDumpScreen();
  pc_.bios().setCursorPosition(0, 2, 0);
  printBlock_.fill(' ');
  printBlockBytes_ = 0;
  auto keep = [&](std::span<const char> row) {
    std::copy(row.begin(), row.end(), printBlock_.begin() + printBlockBytes_);
    printBlockBytes_ += static_cast<int>(row.size());
  };
  for (int line = 0; line < kDumpLines; ++line) {
    const uint8_t* bytes = block_.data() + line * kDumpLineBytes;
    std::array<char, kCharacterLineBytes> characters;
    std::array<char, kHexLineBytes + 1> hex;  // and a NUL
    std::fill_n(characters.begin(), 9, ' ');
    std::memcpy(hex.data(), " 0000   ", 8);
    hexWord(static_cast<uint16_t>(blockPosition_ + line * kDumpLineBytes), hex.data() + 1);
    char* character = characters.data() + 9;
    char* digit = hex.data() + 8;
    for (int index = 0; index < kDumpLineBytes; ++index) {
      *character++ = static_cast<char>(dumpCharacter(bytes[index], mode));
      *character++ = ' ';
      std::array<char, 2> digits = hexByte(bytes[index]);
      *digit++ = digits[0];
      *digit++ = digits[1];
    }
    std::memcpy(character, "\r\n", 2);
    std::memcpy(digit, "\r\n", 3);
    console_.indentCursor();
    pc_.dos().fastOutput(asBytes(characters));
    console_.indentCursor();
    console_.writeText(hex.data());
    console_.writeText("\r\n");
    if (mode == DumpMode::Print) {
      keep(characters);
      keep(std::span<const char>(hex.data(), kHexLineBytes));
    }
  }
}

// Enter: the next block; any other key stops.
DumpEnd Lpany::listDump() {
  showBlock(DumpMode::List);
  console_.indentCursor();
  std::string prompt = std::string(8, ' ') + kListPrompt + "  ";
  console_.writeText(prompt.c_str());
  return console_.waitKey() == kEnter ? DumpEnd::Next : DumpEnd::Stop;
}

// 'p' prints the block (again at every 'p'), Esc ends the sheet and stops,
// any other key goes to the next block.
DumpEnd Lpany::printDump() {
  showBlock(DumpMode::Print);
  console_.indentCursor();
  std::string prompt = std::string(2, ' ') + kPrintPrompt + "  ";
  console_.writeText(prompt.c_str());
  while (true) {
    uint8_t key = console_.waitKey();
    if (key == kEsc) {
      pc_.dos().printerOutput(kFormFeed);
      printedBlocks_ = 0;
      return DumpEnd::Stop;
    }
    if (key != 'p') return DumpEnd::Next;
    printBlock();
  }
}

void Lpany::printBlock() {
  DosServices& dos = pc_.dos();
  std::array<char, kDateTimeStampBytes + 1> stamp{};
  fillDateTimeStamp(dos, stamp.data());
  printer_.printText(stamp.data());
  printer_.printText("    ");
  std::array<char, kPrintNameBytes> nameLine{};
  std::memcpy(nameLine.data(), kFileNameLine, sizeof(kFileNameLine) - 1);
  std::copy_n(name_.begin(), kDumpNameBytes, nameLine.begin() + sizeof(kFileNameLine) - 1);
  dos.printerOutput(asBytes(nameLine));
  printer_.printText("\r\n");
  printer_.printText("\r\n\n");
  dos.printerOutput(asBytes(printBlock_));
  printer_.printText("\r\n\n\n\n");
  if (++printedBlocks_ == 2) {
    dos.printerOutput(kFormFeed);
    printedBlocks_ = 0;
  }
}

void Lpany::showFailure(DosError error) {
  paintPanel(frame_, pc_.bios(), kPanel);
  showDosError(console_, DosErrorStyle::Flush, error);
}

bool Lpany::closeFile() {
  if (!fileOpen_) return true;
  fileOpen_ = false;
  DosStatus closed = pc_.dos().closeFile(handle_);
  if (closed.ok()) return true;
  showFailure(closed.error);
  return false;
}

// 'c' begins a new pass, any other key ends the program.
void Lpany::endLines() {
  console_.indentCursor();
  std::string line = kFileNameLine + std::string(name_.data());
  console_.writeText(line.c_str());
  console_.writeText("\r\n\r\n");
  console_.indentCursor();
  std::string prompt = std::string(kContinuePrompt) + "  ";
  console_.writeText(prompt.c_str());
  if (console_.readReply() != 'c') end();
}

void Lpany::end() {
  if (fileOpen_) {
    fileOpen_ = false;
    pc_.dos().closeFile(handle_).ignore();  // only read: nothing to lose
  }
  context_.restoreDirectory();
  if (choice_ == 'p' && !printerFailed_) pc_.dos().printerOutput(kFormFeed);
  frame_.exitProgram();
}

}  // namespace zel
