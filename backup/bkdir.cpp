#include "backup/bkdir.h"

#include <algorithm>
#include <cstring>

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, false, 41, 11, "Backup Directory", "\r\n"};
constexpr Panel kErrorPanel{PanelKind::Framed, {2, 2, 18, 69, 0x1E}};
constexpr Panel kProgressPanel{PanelKind::Framed, {2, 2, 16, 64, 0x1E}};
constexpr Panel kCopyErrorPanel{PanelKind::Framed, {2, 2, 10, 64, 0x1E}};
constexpr WorkBufferVariant kBuffer{kWorkBufferParagraphs, " ", "\r\n"};
constexpr uint16_t kSearchMask = 0x24;  // archive and system: no hidden files, no directories
constexpr uint8_t kBoxAttribute = 0x1E, kOfferedAttribute = 0x1F;
constexpr int kLineMaximum = 25;  // 24 characters and the Enter
constexpr int kPathColumns = 30;
constexpr int kOfferedNameCells = 12;

constexpr char kInputLabel[] = " * input file name = ";
constexpr char kOutputLabel[] = " * output file name = ";
constexpr char kNoRoom[] = " * not enough room for this file, on output disk ! *  \r\n\n";
const CopyFailureStyle kCopyStyle = {
    kCopyErrorPanel, DosErrorStyle::LeadingBlank, kInputLabel, kOutputLabel, kErrorPanel, kNoRoom};

constexpr char kRootPathError[] = " <= root directory path error =>  \r\n\n";
constexpr char kTooLong[] = " * directory name too long - 8 characters at most ! ";

bool isDriveKey(uint8_t key) { return key >= 'a' && key <= 'f'; }

}  // namespace

Bkdir::Bkdir(Services& pc)
    : pc_(pc),
      console_(pc),
      frame_(pc, console_),
      banner_(kBanner),
      context_(pc, console_, kTransferContext),
      buffer_(pc, console_, kBuffer),
      copy_(pc, console_, frame_, buffer_, kCopyStyle) {}

void Bkdir::run() {
  frame_.saveScreen();
  frame_.readColourConfig();
  context_.saveDirectory();
  frame_.keepCursorShape();
  buffer_.allocateWorkBuffer();
  if (buffer_.allocationFailed()) end();
  copy_.bufferAllocated();
  do cycle();
  while (moreQuestion());
  end();
}

void Bkdir::lineStart(const char* text) { console_.showMessageLine("\r\n\n", text); }

void Bkdir::cycle() {
  inputField_.fill(0);
  outputField_.fill(0);
  findArea_ = FindArea{};
  pattern_.clear();
  progressDrawn_ = false;
  introduce();
  if (!chooseDrives() || !askErase()) return;
  if (!readDirectory(" * input directory name, Enter for root : ", inputField_, inputPrefix_)) return;
  if (!readDirectory(" * output directory name, Enter for root : ", outputField_, outputPrefix_)) return;
  if (!createOutputDirectory()) return;
  chooseMode();
  if (samePlace()) {
    paintPanel(frame_, pc_.bios(), kErrorPanel);
    lineStart(" * cant backup to same drive and directory ! ");
    lineStart(" * input path name = ");
    console_.writeText(shownPath(inputLetter_, inputField_).c_str());
    lineStart(" * output path name = ");
    console_.writeText(shownPath(outputLetter_, outputField_).c_str());
    errorPrompt();
    return;
  }
  if (!listFiles()) return;
  table_.storeEndRecord();
  sortFileTable(table_);
  table_.readSlot = 0;
  copyFiles();
}

void Bkdir::introduce() {
  frame_.paintBackground();
  frame_.stampBanner(banner_);
  frame_.showBanner(banner_);
  console_.writeText("\r\n\n");
  for (const char* line :
       {" * you have the option with this backup, \r\n\n", " * of copying every file in the directory, \r\n\n",
        " * or only the ones you select. \r\n\n", " * Press Enter when ready. "}) {
    console_.indentCursor();
    console_.writeText(line);
  }
  console_.readReply();
}

bool Bkdir::chooseDrives() {
  paintPanel(frame_, pc_.bios(), kErrorPanel);
  lineStart(" * input drive: a, b, c, d, e, f, ( press esc to stop ) : ");
  uint8_t reply = console_.readReply();
  if (!isDriveKey(reply)) return false;
  inputDrive_ = static_cast<uint8_t>(reply - 'a');
  inputLetter_ = static_cast<char>(reply);
  pc_.dos().selectDrive(inputDrive_);
  lineStart(" * output drive: a, b, c, d, e, f : ");
  reply = console_.readReply();
  if (!isDriveKey(reply)) return false;
  outputDrive_ = static_cast<uint8_t>(reply - 'a');
  outputLetter_ = static_cast<char>(reply);
  pc_.dos().selectDrive(outputDrive_);
  copy_.state().inputDrive = inputDrive_;
  copy_.state().outputDrive = outputDrive_;
  return true;
}

// For output drive A: the erase question; false when the more question is
// to follow.
bool Bkdir::askErase() {
  if (outputDrive_ != 0) return true;
  lineStart(" * erase all files on drive 'a' ? ( y/n ) : ");
  console_.writeText("  ");
  if (console_.readReply() != 'y') return true;
  if (inputDrive_ == 0) {
    paintPanel(frame_, pc_.bios(), kErrorPanel);
    lineStart(" * input and output drive = drive 'a' ! ");
    errorPrompt();
    return false;
  }
  if (eraseOutputDiskette(pc_.dos())) return true;
  lineStart(" * no files to erase - type 'c' to continue, esc to stop : ");
  return console_.waitKey() == 'c';
}

// The name and a backslash into `field`, the prefix "\name\"; the root is
// made current on its drive, so that bare names land in it.
bool Bkdir::readDirectory(const char* prompt, std::array<char, kDirectoryFieldBytes>& field, std::string& prefix) {
  bool input = &field == &inputField_;
  lineStart(prompt);
  lineBuffer_.maximum = kLineMaximum;
  std::array<char, kLineMaximum> typed{};
  console_.readLine(lineBuffer_, typed, FieldFill::Zeros);
  field.fill(0);
  prefix.clear();
  if (lineBuffer_.count == 0) {
    field[0] = '\\';
    if (!changeToRoot(input ? inputLetter_ : outputLetter_)) return false;
  } else {
    if (lineBuffer_.count > kTypedDirectoryMaximum) {
      lineStart(kTooLong);
      errorPrompt();
      return false;
    }
    std::memcpy(field.data(), typed.data(), lineBuffer_.count);
    field[lineBuffer_.count] = '\\';
    prefix = "\\" + std::string(field.data());
  }
  if (input)
    pattern_ = lineBuffer_.count == 0 ? std::string(1, inputLetter_) + ":*.*"
                                      : std::string(1, inputLetter_) + ":\\" + field.data() + "*.*";
  return true;
}

bool Bkdir::changeToRoot(char letter) {
  const char rootPath[] = {letter, ':', '\\', 0};
  if (pc_.dos().changeDirectory(rootPath).ok()) return true;
  lineStart(kRootPathError);
  console_.indentCursor();
  console_.writeText(rootPath);
  errorPrompt();
  return false;
}

bool Bkdir::createOutputDirectory() {
  lineStart(" * output directory creation needed ? ( reply y or n ) :  ");
  if (console_.readReply() != 'y') return true;
  pc_.dos().selectDrive(outputDrive_);
  const char rootPath[] = {outputLetter_, ':', '\\', 0};
  std::string name(outputField_.data());
  if (!name.empty() && name.back() == '\\') name.pop_back();
  DosStatus made = pc_.dos().changeDirectory(rootPath);
  if (made.ok()) made = pc_.dos().makeDirectory(name.c_str());
  if (made.ok()) return true;
  drawOwnBox(2, 2, 12, 59);
  pc_.bios().setCursorPosition(0, 2, 2);
  lineStart(" * creation of directory error !!! ");
  showDosError(console_, DosErrorStyle::LeadingBlank, made.error);
  console_.indentCursor();
  console_.writeText(" * output path name = ");
  console_.writeText(shownPath(outputLetter_, outputField_).c_str());
  errorPrompt();
  return false;
}

void Bkdir::chooseMode() {
  lineStart(" * all files = 'a', select files = 's' : ");
  mode_ = console_.readReply() == 's' ? FileFilterMode::SelectFiles : FileFilterMode::AllFiles;
  table_.clear();
  if (mode_ == FileFilterMode::SelectFiles) {
    drawOwnBox(2, 2, 10, 69);
    pc_.bios().setCursorPosition(0, 4, 3);
    console_.writeText(" * these are the file names, 'a' = accept, 'r' = reject : ");
  }
}

// One directory, however named: the same drive and the same name as typed,
// or one canonical name from DOS ("dos", "DOS" and "DOS\" are one
// directory, and so are C:\DOS and D:\DOS when D: is C:'s folder or image
// under another letter).
bool Bkdir::samePlace() {
  return namesOnePlace(pc_, inputDrive_, directoryPath(inputLetter_, inputField_).c_str(), outputDrive_,
                       directoryPath(outputLetter_, outputField_).c_str());
}

// "c:\DOS" for the field "DOS\", "c:\" for the root.
std::string Bkdir::directoryPath(char letter, const std::array<char, kDirectoryFieldBytes>& field) const {
  std::string path = shownPath(letter, field);
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

bool Bkdir::listFiles() {
  AcceptEntry accept;
  if (mode_ == FileFilterMode::SelectFiles) accept = [this](const FileRecord& record) { return acceptFile(record); };
  ListOutcome listed =
      listDirectory(pc_.dos(), findArea_, pattern_.c_str(), kSearchMask, WalkRules::Directory, table_, nullptr, accept);
  if (listed.result == ListResult::TableFull) {
    lineStart(" * too many files in this directory - max is 512 *");
    errorPrompt();
    return false;
  }
  if (listed.result != ListResult::Listed || table_.count == 0) {
    showNoFiles();
    return false;
  }
  return true;
}

// The name offered in 1Fh; every key but 'r' accepts it.
bool Bkdir::acceptFile(const FileRecord& record) {
  BiosServices& bios = pc_.bios();
  bios.setCursorPosition(0, 7, 3);
  console_.writeText(kInputLabel);
  CursorInfo at = bios.readCursor(0);
  console_.writeText(std::string(23, ' ').c_str());
  bios.setCursorPosition(0, at.row, at.column);
  console_.writeText(reinterpret_cast<const char*>(record.data()));
  recolourRun(bios, at.row, at.column, kOfferedNameCells, kOfferedAttribute);
  bios.setCursorPosition(0, 4, 63);
  return console_.readReply() != 'r';
}

void Bkdir::copyFiles() {
  while (nextFileRecord(table_, record_)) {
    const char* bareName = reinterpret_cast<const char*>(record_.data());
    copy_.setInputPath(inputPrefix_, bareName);
    copy_.setOutputPath(outputPrefix_, bareName);
    CopyOutcome outcome = copy_.copyFile(*this);
    if (outcome == CopyOutcome::Failed) {
      errorPrompt(true);
      return;
    }
    if (outcome == CopyOutcome::Stopped) return;
  }
  allThrough();
}

void Bkdir::showNoFiles() {
  drawOwnBox(2, 2, 10, 64);
  pc_.bios().setCursorPosition(0, 2, 2);
  lineStart(" * no files in directory ! ");
  lineStart(" * input path name = ");
  console_.writeText(shownPath(inputLetter_, inputField_).c_str());
  errorPrompt();
}

void Bkdir::allThrough() {
  drawOwnBox(2, 2, 7, 44);
  pc_.bios().setCursorPosition(0, 2, 2);
  lineStart(" * directory backup all thru ! * \r\n\n");
}

void Bkdir::drawOwnBox(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  frame_.paintBackground();
  drawBox(pc_.bios(), Box{top, left, bottom, right, kBoxAttribute});
}

void Bkdir::errorPrompt(bool copyError) {
  lineStart(" * an error has occured, press esc to stop ! : ");
  if (copyError) console_.writeText("  ");
  console_.readReply();
}

// Over the screen as it stands; 'y' starts a new cycle.
bool Bkdir::moreQuestion() {
  drawBox(pc_.bios(), Box{20, 2, 22, 44, kBoxAttribute});
  pc_.bios().setCursorPosition(0, 20, 2);
  console_.writeText("\r\n");
  console_.indentCursor();
  console_.writeText(" * more ? ( reply 'y' or 'n' ) :  ");
  return console_.readReply() == 'y';
}

void Bkdir::end() {
  context_.restoreDirectory();
  buffer_.freeWorkBuffer();
  frame_.exitProgram();
}

std::string Bkdir::shownPath(char letter, const std::array<char, kDirectoryFieldBytes>& field) const {
  std::string path = std::string(1, letter) + ":\\";
  if (field[0] != '\\') path += field.data();
  return path;
}

void Bkdir::showProgress() {
  BiosServices& bios = pc_.bios();
  if (!progressDrawn_) {
    paintPanel(frame_, bios, kProgressPanel);
    progressDrawn_ = true;
  }
  console_.hideCursor();
  const std::string blanks(kPathColumns, ' ');
  auto put = [&](uint8_t row, uint8_t column, const std::string& text) {
    bios.setCursorPosition(0, row, column);
    console_.writeText(text.c_str());
  };
  put(4, 3, " * backup is now executing ! ");
  put(6, 3, std::string(" * input drive =  ").replace(17, 1, 1, inputLetter_));
  put(8, 3, " * input path name = ");
  put(8, 24, blanks);
  put(8, 24, copy_.state().inputPath.data());
  put(10, 3, std::string(" * output drive =  ").replace(18, 1, 1, outputLetter_));
  put(12, 3, " * output path name = ");
  put(12, 25, blanks);
  put(12, 25, copy_.state().outputPath.data());
}

// Esc ends the program; any other key goes on with the next diskette, which
// on drive A may be erased first. False when the more question is to follow.
bool Bkdir::nextDiskette() {
  lineStart(" * insert next formatted disk and press 'c',\r\n");
  console_.indentCursor();
  console_.writeText(" * to continue, or press esc to stop : ");
  if (console_.readReply() == kEsc) end();
  if (outputDrive_ == 0) {
    lineStart(" * erase all files on drive 'a' ? ( y/n ) : ");
    console_.writeText("  ");
    if (console_.readReply() == 'y') {
      if (inputDrive_ == 0) return false;
      if (!eraseOutputDiskette(pc_.dos())) {
        lineStart(" * no files to erase - type 'c' to continue, esc to stop : ");
        if (console_.waitKey() != 'c') return false;
      }
    }
  }
  progressDrawn_ = false;
  return true;
}

void Bkdir::endOfFile() {
  BiosServices& bios = pc_.bios();
  bios.setCursorPosition(0, 14, 3);
  console_.writeText(" * successful backup for : ");
  bios.setCursorPosition(0, 14, 30);
  console_.writeText(std::string(kPathColumns, ' ').c_str());
  bios.setCursorPosition(0, 14, 30);
  console_.writeText(copy_.state().inputPath.data());
}

}  // namespace zel
