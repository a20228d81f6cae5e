#include "files/recedit.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, true, 40, 9, "File Record Edit", "\r\n\n"};
constexpr DirectoryContextVariant kContext{" <= current directory path error =>  "};
constexpr uint8_t kUnread = 0xFF;  // the record buffer's fill before a read
constexpr int kRecordLines = kRecordBytes / kRecordLineBytes;
constexpr int kMaxDigits = 2 * kMaxModifiedBytes;

constexpr char kDrivePrompt[] = " * drive ? - a, b, c, d, e, or f - press esc to stop :  ";
constexpr char kNamePrompt[] = " * key in file name ( \\path\\name.ext )  ===>  ";
constexpr char kRecordPrompt[] = " valid key-ins: n = next screen, p = prev screen, m = modify, c = cancel  ";
constexpr char kModification1[] = "* key modification as hh:bb,bb,bb, ...(max 16 hex bytes)\r\n";
constexpr char kModification2[] = "* ( hh = hex displacement (( 00hh - 0020 = 20 )) , bb = hex bytes )";
constexpr char kEndOfFile[] = " * end of file *\r\n\n";
constexpr char kShortWrite[] = " * bytes written not equal to bytes read *";
constexpr char kFileNameLine[] = " * file name = ";
constexpr char kContinuePrompt[] = " * press \"c\" to continue, esc to stop :  ";
constexpr char kNameTooLong[] = " * file name too long - at most 29 characters *";

// The value of a lower-case hexadecimal digit; -1 for any other character.
int hexDigit(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<Modification> parseModification(std::string_view typed) {
  if (typed.size() < 2 || hexDigit(typed[0]) < 0 || hexDigit(typed[1]) < 0) return std::nullopt;
  Modification modification;
  modification.displacement = static_cast<uint8_t>(hexDigit(typed[0]) * 16 + hexDigit(typed[1]));
  std::vector<int> digits;
  for (size_t at = 3; at < typed.size() && digits.size() < kMaxDigits; ++at)
    if (int digit = hexDigit(typed[at]); digit >= 0) digits.push_back(digit);
  for (size_t at = 0; at + 1 < digits.size(); at += 2)
    modification.bytes.push_back(static_cast<uint8_t>(digits[at] * 16 + digits[at + 1]));
  return modification;
}

Recedit::Recedit(Services& pc)
    : pc_(pc), console_(pc), frame_(pc, console_), banner_(kBanner), context_(pc, console_, kContext) {}

void Recedit::run() {
  frame_.saveScreen();
  context_.saveDirectory();
  frame_.readColourConfig();
  frame_.keepCursorShape();
  while (true) onePass();
}

void Recedit::onePass() {
  frame_.paintBackground();
  frame_.stampBanner(banner_);
  frame_.showBanner(banner_);
  DriveReply drive = chooseDriveAToF(pc_, console_, kDrivePrompt);
  if (drive == DriveReply::Stop) end();
  if (drive == DriveReply::Again) return;
  recordPosition_ = 0;
  shownPosition_ = 0;
  recordLength_ = 0;
  lastKey_ = 0;
  if (!enterName()) return continuePrompt();
  auto opened = pc_.dos().openFile(name_.data(), OpenMode::ReadWrite);
  if (!opened.ok()) {
    showFailure(opened.error);
    return continuePrompt();
  }
  handle_ = opened.value;
  fileOpen_ = true;
  if (blockLoop() == Step::ContinuePrompt) continuePrompt();
}

// A name longer than the 29 characters the name field holds is refused,
// never cut: a cut name could name another file.
bool Recedit::enterName() {
  console_.showMessageLine("\r\n\n", kNamePrompt);
  lineBuffer_.maximum = kRecordLineMaximum;
  console_.readLine(lineBuffer_, typed_, FieldFill::Zeros);
  name_.fill('\0');
  if (lineBuffer_.count >= kRecordNameBytes) {
    console_.showMessageLine("\r\n\n", kNameTooLong);
    return false;
  }
  std::copy_n(typed_.begin(), lineBuffer_.count, name_.begin());
  return true;
}

Recedit::Step Recedit::blockLoop() {
  while (true) {
    if (Step read = readBlock(); read != Step::Next) return read;
    showBlock();
    console_.indentCursor();
    console_.writeText(kRecordPrompt);
    lastKey_ = console_.readReply();
    if (lastKey_ == 'c') {
      fileOpen_ = false;
      DosStatus closed = pc_.dos().closeFile(handle_);
      if (closed.ok()) end();
      showDosError(console_, DosErrorStyle::LeadingBlank, closed.error);
      return Step::ContinuePrompt;
    }
    if (lastKey_ == 'm')
      if (Step modified = modify(); modified != Step::Next) return modified;
  }
}

// 'm' reads the shown block again, 'p' the one before (the first block
// stays), any other key the next one.
Recedit::Step Recedit::readBlock() {
  if (lastKey_ == 'm')
    recordPosition_ = shownPosition_;
  else if (lastKey_ == 'p')
    recordPosition_ = recordPosition_ >= kRecordBytes ? recordPosition_ - kRecordBytes : recordPosition_;
  else
    recordPosition_ += recordLength_;
  DosServices& dos = pc_.dos();
  auto seeked = dos.seekFile(handle_, SeekMethod::FromStart, static_cast<int32_t>(recordPosition_));
  if (!seeked.ok()) {
    showFailure(seeked.error);
    closeFile();
    return Step::ContinuePrompt;
  }
  record_.fill(kUnread);
  auto read = dos.readFile(handle_, record_);
  if (!read.ok()) {
    showFailure(read.error);
    closeFile();
    return Step::ContinuePrompt;
  }
  if (read.value == 0) {
    frame_.paintBackground();
    console_.showMessageLine("\r\n\n", kEndOfFile);
    fileOpen_ = false;
    DosStatus closed = dos.closeFile(handle_);
    if (!closed.ok()) showDosError(console_, DosErrorStyle::LeadingBlank, closed.error);
    return Step::ContinuePrompt;
  }
  recordLength_ = read.value;
  shownPosition_ = recordPosition_;
  return Step::Next;
}

// Lines of 32 bytes until the block's bytes end; a block that ends on a
// line boundary short of 192 bytes gets one more line with its offset only.
void Recedit::showBlock() {
  frame_.paintBackground();
  pc_.bios().setCursorPosition(0, 1, 0);
  for (int line = 0; line < kRecordLines; ++line) {
    int first = line * kRecordLineBytes;
    int count = std::clamp(recordLength_ - first, 0, kRecordLineBytes);
    std::string characters(7, ' ');
    std::string hex = " 0000  ";
    hexWord(static_cast<uint16_t>(first), hex.data() + 1);
    for (int index = 0; index < count; ++index) {
      characters += static_cast<char>(screenCharacter(record_[first + index]));
      characters += ' ';
      std::array<char, 2> digits = hexByte(record_[first + index]);
      hex.append(digits.begin(), digits.end());
    }
    console_.indentCursor();
    console_.writeText((characters + "\r\n").c_str());
    console_.indentCursor();
    console_.writeText((hex + "\r\n").c_str());
    console_.writeText("\r\n");
    if (count < kRecordLineBytes) break;
  }
}

// A displacement that is not two lower-case hex digits drops the
// modification. Bytes past the block's end are left out: the block keeps
// its length.
Recedit::Step Recedit::modify() {
  console_.showMessageLine("\r\n\n", kModification1);
  console_.indentCursor();
  console_.writeText(kModification2);
  pc_.bios().setCursorPosition(0, 23, 3);
  lineBuffer_.maximum = kRecordLineMaximum;
  console_.readLine(lineBuffer_, typed_, FieldFill::Zeros);
  auto modification = parseModification(std::string_view(typed_.data(), lineBuffer_.count));
  if (!modification) {
    closeFile();
    return Step::NewPass;
  }
  for (size_t index = 0; index < modification->bytes.size(); ++index) {
    size_t at = size_t{modification->displacement} + index;
    if (at >= recordLength_) break;
    record_[at] = modification->bytes[index];
  }
  // The block goes back only over bytes the file still has, so that the
  // write can never lengthen a file that shrank since it was read.
  auto sizeBytes = pc_.dos().seekFile(handle_, SeekMethod::FromEnd, 0);
  if (!sizeBytes.ok()) {
    showFailure(sizeBytes.error);
    closeFile();
    return Step::ContinuePrompt;
  }
  uint32_t room = sizeBytes.value > shownPosition_ ? sizeBytes.value - shownPosition_ : 0;
  return writeBack(std::min<uint32_t>(recordLength_, room));
}

// A failed or short write is reported, the file closed and the continue
// prompt shown: the report stays on the screen until a key.
Recedit::Step Recedit::writeBack(uint32_t writeBytes) {
  DosServices& dos = pc_.dos();
  auto seeked = dos.seekFile(handle_, SeekMethod::FromStart, static_cast<int32_t>(shownPosition_));
  if (!seeked.ok()) {
    showFailure(seeked.error);
    closeFile();
    return Step::ContinuePrompt;
  }
  auto written = dos.writeFile(handle_, std::span<const uint8_t>(record_.data(), writeBytes));
  if (!written.ok()) {
    showFailure(written.error, true);
    closeFile();
    return Step::ContinuePrompt;
  }
  if (written.value < recordLength_) {
    frame_.paintBackground();
    console_.showMessageLine("\r\n\n", kShortWrite);
    console_.indentCursor();
    console_.writeText((kFileNameLine + std::string(name_.data()) + "  ").c_str());
    closeFile();
    return Step::ContinuePrompt;
  }
  lastKey_ = 'm';
  return Step::Next;
}

void Recedit::showFailure(DosError error, bool trailingBlanks) {
  showDosError(console_, DosErrorStyle::LeadingBlank, error);
  console_.indentCursor();
  std::string line = kFileNameLine + std::string(name_.data()) + (trailingBlanks ? "  " : "");
  console_.writeText(line.c_str());
}

// After a failure already reported: the close's own outcome adds nothing
// the user can act on (the bytes written went to the medium at the write).
void Recedit::closeFile() {
  if (!fileOpen_) return;
  fileOpen_ = false;
  pc_.dos().closeFile(handle_).ignore();
}

// 'c' begins a new pass, any other key ends the program.
void Recedit::continuePrompt() {
  std::string prompt = std::string(kContinuePrompt) + "  ";
  console_.showMessageLine("\r\n\n", prompt.c_str());
  if (console_.readReply() != 'c') end();
}

void Recedit::end() {
  closeFile();
  context_.restoreDirectory();
  frame_.exitProgram();
}

}  // namespace zel
