#include "files/lptext.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, true, 40, 7, "List / Print Text File", "\r\n"};
constexpr Panel kPanel{PanelKind::Framed, {1, 1, 14, 59, 0x1E}};
constexpr WorkBufferVariant kBuffer{kWorkBufferParagraphs, "", ""};
constexpr DirectoryContextVariant kContext{"* current directory path error *"};

constexpr uint8_t kEnter = 0x0D, kFormFeed = 0x0C, kLineFeed = 0x0A, kReturn = 0x0D, kEndOfText = 0x1A;
constexpr uint8_t kLineWidth = 75;  // stored bytes since the last line feed before a break
constexpr int kScreenPageLines = 19, kPrintPageLines = 55;
constexpr uint8_t kTextColumn = 3;
constexpr uint8_t kHeadingBand = 0x4F, kNameBand = 0x1F, kPromptBand = 0x3F;

constexpr char kDrivePrompt[] = "* drive ? - a, b, c, d, e, f, or press Esc to stop : ";
constexpr char kNamePrompt1[] = "* key in file name ( \\path\\name.ext ),\r\n\n";
constexpr char kNamePrompt2[] = "* (  max = 35 bytes ), ===> ";
constexpr char kListOrPrint[] = "* list or print ? ( l or p ) : ";
constexpr char kScreenHeading[] = "                 ===> text file =  ";
constexpr char kPagePrompt[] = "               [ press Enter to continue, Esc to quit ]  ";
constexpr char kShortPrompt[] = "  [ press Enter to continue, Esc to quit ]  ";
constexpr char kEndOfFile[] = "* end of file *  ";
constexpr char kFileNameLine[] = "* file name = ";
constexpr char kTooLarge1[] = "* file too large for buffer *  ";
constexpr char kTooLarge2[] = "* max buffer = 64512, this file =        ";
constexpr int kTooLargeSizeField = 35, kTooLargeSizeWidth = 6;
constexpr char kTextCut[] = "* text too long for buffer, the rest is left out *  ";

constexpr char kPrintHeading[] = "==> text file = ";
constexpr char kPageTemplate[] = "page    ";
constexpr int kPageDigits = 6;
constexpr char kContinued[] = "[===  continued on next page  ===]";
constexpr char kTotalTemplate[] = "\r\n\n\n***   total line count =     ";
constexpr int kTotalWidth = 4;

bool endsText(uint8_t byte) { return byte == 0 || byte == kEndOfText; }

// Where the line at `at` stops: at its line feed, at a byte that ends the
// text, or at `size`. Each of the three is looked for a run at a time.
uint32_t lineEnd(const uint8_t* text, uint32_t at, uint32_t size) {
  uint32_t end = size;
  for (uint8_t stop : {kLineFeed, uint8_t{0}, kEndOfText})
    if (const void* found = std::memchr(text + at, stop, end - at))
      end = static_cast<uint32_t>(static_cast<const uint8_t*>(found) - text);
  return end;
}

// Every listed line starts at column 3: a line feed after a line feed, or a
// carriage return alone, would otherwise move the text further right (past
// the frame) or back onto the frame.
void toTextColumn(BiosServices& bios) {
  CursorInfo cursor = bios.readCursor(0);
  bios.setCursorPosition(0, cursor.row, kTextColumn);
}

bool shownAsItIs(uint8_t byte) { return byte == kLineFeed || byte == kReturn || (byte >= 0x20 && byte <= 0x7F); }

}  // namespace

// Between form feeds and line feeds, the bytes that neither end a line nor
// overrun the buffer go across as a run (its end found by memchr, its bytes
// converted many a step); the byte that ends a line, and a byte at the
// buffer's end, take the step of one byte.
bool TextLoader::append(std::span<const uint8_t> block) {
  uint8_t* out = buffer_.data();
  const size_t capacity = buffer_.size();
  size_t position = position_;
  uint8_t column = column_;
  bool fitted = true;
  for (size_t at = 0; at < block.size();) {
    size_t run = std::min({block.size() - at, size_t{kLineWidth} - 1 - column, capacity - position});
    size_t length = run;
    for (uint8_t stop : {kFormFeed, kLineFeed})
      if (const void* found = std::memchr(block.data() + at, stop, length))
        length = static_cast<size_t>(static_cast<const uint8_t*>(found) - (block.data() + at));
    for (size_t index = 0; index < length; ++index) {
      uint8_t byte = block[at + index];
      out[position + index] = byte == kReturn || (byte >= 0x20 && byte <= 0x7F) ? byte : ' ';
    }
    if (length > 0) {
      at += length;
      position += length;
      column = static_cast<uint8_t>(column + length);
      continue;
    }
    uint8_t byte = block[at++];
    if (byte == kFormFeed) {
      if (position + 3 > capacity) {
        fitted = false;
        break;
      }
      out[position++] = kFormFeed;
      out[position++] = kReturn;
      out[position++] = kLineFeed;
      column = 0;
      continue;
    }
    uint8_t next = byte == kLineFeed ? 1 : static_cast<uint8_t>(column + 1);
    bool breaks = next == kLineWidth;
    if (position + (breaks ? 3 : 1) > capacity) {
      fitted = false;
      break;
    }
    out[position++] = shownAsItIs(byte) ? byte : ' ';
    column = breaks ? 0 : next;
    if (breaks) {
      out[position++] = kReturn;
      out[position++] = kLineFeed;
    }
  }
  position_ = static_cast<uint32_t>(position);
  column_ = column;
  return fitted;
}

Lptext::Lptext(Services& pc)
    : pc_(pc),
      console_(pc),
      frame_(pc, console_),
      banner_(kBanner),
      context_(pc, console_, kContext),
      buffer_(pc, console_, kBuffer),
      printer_(pc, console_) {}

void Lptext::run() {
  choice_ = ' ';
  frame_.saveScreen();
  context_.saveDirectory();
  frame_.readColourConfig();
  frame_.keepCursorShape();
  buffer_.allocateWorkBuffer();
  if (buffer_.allocationFailed()) end();
  while (true) onePass();
}

void Lptext::onePass() {
  frame_.paintBackground();
  frame_.stampBanner(banner_);
  frame_.showBanner(banner_);
  console_.writeText("\r\n\n");
  chooseDrive();
  enterName();
  if (!openAndCheckSize()) return shortPrompt();
  console_.showMessageLine("\r\n\n", kListOrPrint);
  uint8_t reply = console_.readReply();
  choice_ = reply == 'p' || reply == 'P' ? 'p' : 'l';
  if (!loadText()) return;
  if (choice_ == 'l') {
    if (!listPages()) return;
  } else {
    printPages();
  }
  closeAndReport();
}

// "a" to "f" in either case select A to F, Esc ends, any other key selects C.
void Lptext::chooseDrive() {
  console_.indentCursor();
  console_.writeText(kDrivePrompt);
  console_.showCursor();
  uint8_t key = pc_.dos().directInputNoEcho();
  console_.hideCursor();
  uint8_t lower = key >= 'A' && key <= 'F' ? static_cast<uint8_t>(key + ('a' - 'A')) : key;
  if (key != kEsc) pc_.dos().selectDrive(lower >= 'a' && lower <= 'f' ? static_cast<uint8_t>(lower - 'a') : 2);
  console_.writeText("\r\n\n");
  if (key == kEsc) end();
}

void Lptext::enterName() {
  console_.indentCursor();
  console_.writeText(kNamePrompt1);
  console_.indentCursor();
  console_.writeText(kNamePrompt2);
  lineBuffer_.maximum = kTextNameBytes;
  console_.readLine(lineBuffer_, std::span<char>(name_.data(), kTextNameBytes), FieldFill::Zeros);
  headingName_.fill(' ');
  headingName_[kTextNameBytes] = '\0';
  std::copy_n(name_.begin(), std::min<int>(lineBuffer_.count, kTextNameBytes), headingName_.begin());
}

// The size comes from moving the file pointer to its end; the file is then
// opened again so that reading starts at its first byte.
bool Lptext::openAndCheckSize() {
  DosServices& dos = pc_.dos();
  auto opened = dos.openFile(name_.data(), OpenMode::Read);
  if (!opened.ok()) {
    showFailure(opened.error);
    return false;
  }
  handle_ = opened.value;
  fileOpen_ = true;
  auto size = dos.seekFile(handle_, SeekMethod::FromEnd, 0);
  if (!size.ok()) {
    showFailure(size.error);
    closeFile();
    return false;
  }
  closeFile();
  if (size.value > kMaxTextFileBytes) {
    showTooLarge(size.value);
    return false;
  }
  opened = dos.openFile(name_.data(), OpenMode::Read);
  if (!opened.ok()) {
    showFailure(opened.error);
    return false;
  }
  handle_ = opened.value;
  fileOpen_ = true;
  return true;
}

// A size of more than six digits takes the blanks before its field, so
// that it is never shown cut.
void Lptext::showTooLarge(uint32_t sizeBytes) {
  std::string line = kTooLarge2;
  std::string digits = std::to_string(sizeBytes);
  if (digits.size() <= kTooLargeSizeWidth)
    decimalLong(sizeBytes, line.data() + kTooLargeSizeField, kTooLargeSizeWidth);
  else
    line.replace(kTooLargeSizeField - 1, std::string::npos, digits);
  paintPanel(frame_, pc_.bios(), kPanel);
  console_.showMessageLine("\r\n\n", kTooLarge1);
  console_.showMessageLine("\r\n\n", line.c_str());
}

bool Lptext::loadText() {
  bool cut = false;
  if (!readIntoBuffer(cut)) {
    shortPrompt();
    return false;
  }
  return !cut || confirmCutText();
}

bool Lptext::readIntoBuffer(bool& cut) {
  buffer_.clearWorkBuffer();
  TextLoader loader(std::span<uint8_t>(buffer_.data(), buffer_.sizeBytes()));
  while (true) {
    auto read = pc_.dos().readFile(handle_, readBlock_);
    if (!read.ok()) {
      showFailure(read.error);
      closeFile();
      return false;
    }
    if (read.value == 0) break;
    if (!loader.append(std::span<const uint8_t>(readBlock_.data(), read.value))) {
      cut = true;
      break;
    }
  }
  textBytes_ = loader.sizeBytes();
  return true;
}

// The converted text would overrun the buffer: the user is told and may go
// on with the part loaded (Enter) or leave the file.
bool Lptext::confirmCutText() {
  paintPanel(frame_, pc_.bios(), kPanel);
  console_.showMessageLine("\r\n\n", kTextCut);
  std::string line = kFileNameLine + std::string(name_.data());
  console_.showMessageLine("\r\n\n", line.c_str());
  console_.showMessageLine("\r\n\n", kShortPrompt);
  if (console_.readReply() == kEnter) return true;
  closeFile();
  return false;
}

bool Lptext::listPages() {
  const uint8_t* text = buffer_.data();
  uint32_t at = 0;
  while (true) {
    showPageHeading();
    console_.indentCursor();
    int lines = 0;
    while (at < textBytes_ && !endsText(text[at]) && lines < kScreenPageLines) {
      uint8_t byte = text[at++];
      pc_.dos().fastOutput(byte);
      if (byte == kLineFeed || byte == kReturn) toTextColumn(pc_.bios());
      if (byte == kLineFeed) ++lines;
    }
    if (lines < kScreenPageLines) break;
    console_.writeText("\r\n");
    pc_.bios().setCursorPosition(0, 23, 3);
    console_.writeText(kPagePrompt);
    recolourRun(pc_.bios(), 23, 17, 42, kPromptBand);
    pc_.bios().setCursorPosition(0, 23, 60);
    console_.showCursor();
    uint8_t key = pc_.dos().directInputNoEcho();
    console_.hideCursor();
    if (key != kEnter) {
      closeFile();
      return false;
    }
  }
  console_.writeText("\r\n");
  console_.indentCursor();
  console_.writeText(kPagePrompt);
  if (console_.readReply() == kEnter) return true;
  closeFile();
  return false;
}

void Lptext::showPageHeading() {
  BiosServices& bios = pc_.bios();
  bios.setCursorPosition(0, 0, 0);
  frame_.paintBackground();
  bios.setCursorPosition(0, 1, 3);
  console_.writeText(kScreenHeading);
  recolourRun(bios, 1, 19, 18, kHeadingBand);
  std::string nameArea = "   " + std::string(headingName_.data()) + " ";
  bios.setCursorPosition(0, 1, 36);
  console_.writeText(nameArea.c_str());
  recolourRun(bios, 1, 38, 37, kNameBand);
  console_.writeText("\r\n\n");
}

// A printer that is not ready ends the program; no byte is sent to it.
void Lptext::printPages() {
  if (printer_.checkPrinter()) {
    printer_.showPrinterError();
    printerFailed_ = true;
    closeFile();
    end();
  }
  pageNumber_ = 0;
  lineTotal_ = 0;
  DosServices& dos = pc_.dos();
  const uint8_t* text = buffer_.data();
  printPageHeading();
  int lines = 0;
  // A line at a time: the text up to its line feed goes out as one run.
  for (uint32_t at = 0; at < textBytes_ && !endsText(text[at]);) {
    uint32_t end = lineEnd(text, at, textBytes_);
    bool lineFed = end < textBytes_ && text[end] == kLineFeed;
    end += lineFed ? 1 : 0;
    dos.printerOutput(std::span<const uint8_t>(text + at, end - at));
    at = end;
    if (!lineFed || ++lines < kPrintPageLines) continue;
    lineTotal_ = static_cast<uint16_t>(lineTotal_ + lines);
    lines = 0;
    printer_.printText("\r\n\n");
    printer_.printText(kContinued);
    printPageHeading();
  }
  lineTotal_ = static_cast<uint16_t>(lineTotal_ + lines);
  printer_.printText("\r\n\n");
}

// Page numbers past 99 go on from 00.
void Lptext::printPageHeading() {
  pc_.dos().printerOutput(kFormFeed);
  printer_.printText(kPrintHeading);
  printer_.printText(headingName_.data());
  printer_.printText(std::string(21, ' ').c_str());
  ++pageNumber_;
  std::array<char, 2> digits = hexByte(BcdTable[pageNumber_ % 100]);
  char page[sizeof(kPageTemplate)];
  std::memcpy(page, kPageTemplate, sizeof(page));
  page[kPageDigits] = digits[0];
  page[kPageDigits + 1] = digits[1];
  printer_.printText(page);
  printer_.printText("\r\n\n");
  printer_.printText(std::string(20, ' ').c_str());
  std::array<char, kDateTimeStampBytes + 1> stamp{};
  fillDateTimeStamp(pc_.dos(), stamp.data());
  printer_.printText(stamp.data());
  printer_.printText("\r\n");
  printer_.printText(std::string(80, '-').c_str());
  printer_.printText("\r\n");
}

void Lptext::closeAndReport() {
  fileOpen_ = false;
  DosStatus closed = pc_.dos().closeFile(handle_);
  if (!closed.ok()) {
    showFailure(closed.error);
    return shortPrompt();
  }
  if (choice_ == 'p') {
    char total[sizeof(kTotalTemplate)];
    std::memcpy(total, kTotalTemplate, sizeof(total));
    char* field = total + sizeof(total) - 1 - kTotalWidth;
    std::fill_n(field, kTotalWidth, ' ');
    decimalWord(lineTotal_, field, kTotalWidth);
    printer_.printText(total);
    pc_.dos().printerOutput(kFormFeed);
  }
  paintPanel(frame_, pc_.bios(), kPanel);
  console_.showMessageLine("\r\n\n", kEndOfFile);
  std::string line = kFileNameLine + std::string(name_.data());
  console_.showMessageLine("\r\n\n", line.c_str());
  shortPrompt();
}

// The lptext panel, the DOS message and the file name line.
void Lptext::showFailure(DosError error) {
  paintPanel(frame_, pc_.bios(), kPanel);
  showDosError(console_, DosErrorStyle::Flush, error);
  console_.indentCursor();
  std::string line = kFileNameLine + std::string(name_.data());
  console_.writeText(line.c_str());
}

// A file only read: a failed close loses nothing.
void Lptext::closeFile() {
  if (!fileOpen_) return;
  fileOpen_ = false;
  pc_.dos().closeFile(handle_).ignore();
}

// Enter begins a new pass, any other key ends the program.
void Lptext::shortPrompt() {
  std::string prompt = std::string(kShortPrompt) + "   ";
  console_.showMessageLine("\r\n\n", prompt.c_str());
  if (console_.readReply() != kEnter) end();
}

void Lptext::end() {
  closeFile();
  context_.restoreDirectory();
  if (!printerFailed_ && choice_ == 'p') pc_.dos().printerOutput(kFormFeed);
  buffer_.freeWorkBuffer();
  frame_.exitProgram();
}

}  // namespace zel
