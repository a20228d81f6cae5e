#include "backup/bkhdisk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/littleendian.h"

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, false, 41, 11, "Backup Hard Disk", "\r\n"};
constexpr Panel kPlainPanel38{PanelKind::Plain, {1, 1, 20, 38, 0x6E}};
constexpr Panel kPlainPanel59{PanelKind::Plain, {1, 1, 20, 59, 0x6E}};
constexpr Panel kFramedPanel69{PanelKind::Framed, {1, 1, 20, 69, 0x4F}};
constexpr WorkBufferVariant kBuffer{kWorkBufferParagraphs, "", "\r\n"};

constexpr uint8_t kBell = 0x07;
constexpr uint16_t kSearchMask = 0x3E;  // hidden, system, label, directory, archive
constexpr uint8_t kOutputDrive = 0;
constexpr uint8_t kStatusBoxAttribute = 0x6E;
constexpr int kBeeps = 7;
constexpr int kBeepPauseHundredths = 20;
constexpr int kHundredthsPerDay = 24 * 60 * 60 * 100;
// A 360 KB diskette's 112 root entries: the entry count when the first
// diskette's boot sector cannot be read.
constexpr uint16_t kFallbackRootEntries = 112;
constexpr int kPathColumns = 30;

constexpr char kInsertTemplate[] = "* insert diskette #    in drive 'a';   \r\n";
constexpr int kInsertNumberAt = 20;
constexpr char kStatusTemplate[] = "* disk # =    : file # =     : files total =            * ";
constexpr int kStatusDisketteAt = 11, kStatusFileAt = 25, kStatusBytesLast = 54;
constexpr char kTooManyTemplate[] = "* too many files for output ! , max =     , # so far =    ";
constexpr int kTooManyLimitAt = 38, kTooManySoFarAt = 55;
constexpr char kBytesTemplate[] = "*        bytes in backed up file ";
constexpr int kBytesAt = 2, kBytesWidth = 6;
constexpr char kTotalBytesTemplate[] = "* total byte count of all files backed up so far =           ";
constexpr int kTotalBytesLast = 60;
constexpr char kTotalFilesTemplate[] = "* total number of all files backed up so far =      ";
constexpr int kTotalFilesAt = 47, kTotalFilesWidth = 5;
constexpr char kInputDriveTemplate[] = "* input drive =  \r\n";
constexpr int kInputDriveAt = 16;
constexpr char kOutputDriveTemplate[] = "* output drive =  \r\n";
constexpr int kOutputDriveAt = 17;

constexpr char kDrivePrompt[] = "* back up which drive ? - reply 'c', 'd', 'e', 'f', or esc to stop : ";
constexpr char kLogPrompt[] = "* if you wish a log file, press 'y'; \r\n";
constexpr char kLogPrompt2[] = "* else press 'n' :  ";
constexpr char kContinuePrompt[] = "* press 'c' to continue, esc to stop :  ";
constexpr char kNoFilesOnOutput[] = "* no files on output !  to continue, press 'c', else esc ! ";
constexpr char kRootPathError[] = " <= root directory path error =>  \r\n\n";
constexpr char kTooManyInDirectory[] = "* too many files in this directory - max is 512 *";
constexpr char kTooManyDirectories[] = "* too many sub directories in the root - max is 469 *";
constexpr char kNotEnoughRoom[] = "* not enough room for this file on output disk ! \r\n\n";
constexpr char kNameOnDiskette[] = "* a file of this name is already on the output disk ! \r\n\n";
constexpr char kInsertNext[] = "* insert next formatted disk !  \r\n\n";
constexpr char kInputLabel[] = "* input file name = ";
constexpr char kOutputLabel[] = "* output file name = ";
constexpr char kPromptText[] = "* press 'c' to continue, esc to stop ! *";

const CopyFailureStyle kCopyStyle = {kFramedPanel69, DosErrorStyle::Flush, kInputLabel,
                                     kOutputLabel,   kFramedPanel69,       kNotEnoughRoom};

template <size_t N>
void setText(std::array<char, N>& field, const char* text) {
  field.fill(0);
  std::memcpy(field.data(), text, std::min(std::strlen(text), N - 1));
}

int hundredthsOfDay(const DosTime& time) {
  return ((time.hour * 60 + time.minute) * 60 + time.second) * 100 + time.hundredths;
}

// The digits of `value` with thousands commas into the 10 characters that
// end at `last`.
void putWithCommas(uint32_t value, char* last) {
  char digits[8];
  decimalLong(value, digits, 8);
  std::fill(last - 9, last + 1, ' ');
  withThousandsCommas(digits + 7, last);
}

}  // namespace

Bkhdisk::Bkhdisk(Services& pc)
    : pc_(pc),
      console_(pc),
      frame_(pc, console_),
      banner_(kBanner),
      context_(pc, console_, kTransferContext),
      buffer_(pc, console_, kBuffer),
      printer_(pc, console_),
      log_(pc, console_, frame_, statistics_, kFramedPanel69),
      copy_(pc, console_, frame_, buffer_, kCopyStyle) {
  setText(insertLine_, kInsertTemplate);
  setText(statusLine_, kStatusTemplate);
  setText(tooManyLine_, kTooManyTemplate);
  setText(bytesLine_, kBytesTemplate);
  setText(totalBytesLine_, kTotalBytesTemplate);
  setText(totalFilesLine_, kTotalFilesTemplate);
  setText(inputDriveLine_, kInputDriveTemplate);
  setText(outputDriveLine_, kOutputDriveTemplate);
}

void Bkhdisk::run() {
  frame_.saveScreen();
  frame_.readColourConfig();
  context_.saveDirectory();
  frame_.keepCursorShape();
  while (true) {
    cycle();
    startOver();
  }
}

void Bkhdisk::lineStart(const char* text) { console_.showMessageLine("\r\n\n", text); }

// One cycle; returns to start over, or ends the run.
void Bkhdisk::cycle() {
  introduce();
  chooseDrive();
  askForLog();
  buffer_.allocateWorkBuffer();
  if (buffer_.allocationFailed()) endRun();
  copy_.bufferAllocated();
  if (!askForDiskette(false)) endRun();
  if (prepareFirstDiskette() == Step::StartOver) return;
  if (backUpRoot() == Step::StartOver) return;
  if (backUpSubdirectories() == Step::StartOver) return;
  allThrough();
}

void Bkhdisk::introduce() {
  DateTimeStamp stamp;
  stamp.fill(' ');
  fillDateTimeStamp(pc_.dos(), stamp.data());
  banner_.setStamp(stamp.data());
  statistics_ = StatisticsBox();
  statistics_.setDate(stamp.data() + 7);
  statistics_.setTimeStarted(stamp.data() + 27);
  statistics_.setFloppies(0);
  // Blank until the walk looks the label up: a log closed before that
  // names no volume rather than one it never read.
  volumeName_.fill(' ');
  frame_.paintBackground();
  frame_.showBanner(banner_);
  console_.writeText("\r\n");
  for (const char* line :
       {"* this program is pre-set to backup \r\n", "* all files from hard disk drive 'c', 'd', 'e', or 'f' \r\n",
        "* to previously formatted \r\n", "* diskettes in drive 'a'. \r\n\n"}) {
    console_.indentCursor();
    console_.writeText(line);
  }
}

void Bkhdisk::chooseDrive() {
  console_.indentCursor();
  console_.writeText(kDrivePrompt);
  console_.writeText("  ");
  uint8_t reply = console_.readReply();
  if (reply < 'c' || reply > 'f') endRun();
  inputDrive_ = static_cast<uint8_t>(reply - 'a');
  inputLetter_ = static_cast<char>(reply);
  inputDriveLine_[kInputDriveAt] = inputLetter_;
  outputDriveLine_[kOutputDriveAt] = 'a';
  std::snprintf(rootPattern_.data(), rootPattern_.size(), "%c:*.*", inputLetter_);
  std::snprintf(rootPath_.data(), rootPath_.size(), "%c:\\", inputLetter_);
  statistics_.setDrive(inputLetter_);
  log_.setDrive(inputDrive_);
  pc_.dos().selectDrive(inputDrive_);
  copy_.state().inputDrive = inputDrive_;
  copy_.state().outputDrive = kOutputDrive;
}

// A log that cannot be created ends the run, with its error shown until a
// key is pressed.
void Bkhdisk::askForLog() {
  lineStart(kLogPrompt);
  console_.indentCursor();
  console_.writeText(kLogPrompt2);
  if (console_.readReply() != 'y') return;
  if (!log_.createLog()) {
    console_.waitKey();
    endRun();
  }
}

// Steps 8 to 12 of a cycle: the erased first diskette, its entry limit, the
// counters, the root directory, the tables, the log's first blocks.
Bkhdisk::Step Bkhdisk::prepareFirstDiskette() {
  if (!eraseWithQuestion()) endRun();
  totals_.entryLimit = readEntryLimit();
  totals_.totalBytes = totals_.disketteBytes = totals_.fileBytes = 0;
  totals_.totalFiles = 0;
  if (!pc_.dos().changeDirectory(rootPath_.data()).ok()) {
    lineStart(kRootPathError);
    return promptA();
  }
  table_.clear();
  directories_.clear();
  directoryName_.fill(' ');
  directoryName_.back() = 0;
  std::memcpy(directoryName_.data(), "root", 4);
  pc_.dos().selectDrive(inputDrive_);
  lookupVolumeName(pc_.dos(), findArea_, volumeName_);
  log_.writeLogTitle(volumeName_);
  log_.writeLogDiskHeader(totals_.disketteNumber);
  return Step::Go;
}

// The root entry count of the diskette in A less 2; a sector that cannot
// be read (or gives fewer than 2 entries) counts as 112 entries.
uint16_t Bkhdisk::readEntryLimit() {
  bootSector_.fill(0);
  readBootSector(pc_.dos(), kOutputDrive, bootSector_);
  uint16_t rootEntries = load16(bootSector_, bpb::kRootEntries);
  if (rootEntries < 2) rootEntries = kFallbackRootEntries;
  return static_cast<uint16_t>(rootEntries - 2);
}

Bkhdisk::Step Bkhdisk::backUpRoot() {
  ListOutcome listed = listDirectory(pc_.dos(), findArea_, rootPattern_.data(), kSearchMask, WalkRules::HardDiskRoot,
                                     table_, &directories_);
  switch (listed.result) {
    case ListResult::FirstSearchFailed:
      showSearchError(listed.error, rootPattern_.data());
      return promptA();
    case ListResult::TableFull:
      lineStart(kTooManyInDirectory);
      return promptA();
    case ListResult::NameListFull:
      lineStart(kTooManyDirectories);
      return promptA();
    case ListResult::Listed:
      break;
  }
  return copyTable(false);
}

Bkhdisk::Step Bkhdisk::backUpSubdirectories() {
  while (true) {
    directoryName_.fill(' ');
    directoryName_.back() = 0;
    int length = nextDirectoryName(directories_, subdirectory_);
    if (length == 0) return Step::Go;
    std::memcpy(directoryName_.data(), subdirectory_.data(), static_cast<size_t>(length));
    log_.writeLogDiskHeader(totals_.disketteNumber);
    std::snprintf(pathPrefix_.data(), pathPrefix_.size(), "\\%s\\", subdirectory_.data());
    std::snprintf(subdirectoryPattern_.data(), subdirectoryPattern_.size(), "%c:\\%s\\*.*", inputLetter_,
                  subdirectory_.data());
    table_.clear();
    ListOutcome listed = listDirectory(pc_.dos(), findArea_, subdirectoryPattern_.data(), kSearchMask,
                                       WalkRules::HardDiskSubdirectory, table_);
    if (listed.result == ListResult::FirstSearchFailed) {
      if (listed.error == DosError::FileNotFound || listed.error == DosError::NoMoreFiles) return Step::Go;
      showSearchError(listed.error, subdirectoryPattern_.data());
      return promptA();
    }
    if (listed.result == ListResult::TableFull) {
      lineStart(kTooManyInDirectory);
      return promptA();
    }
    if (copyTable(true) == Step::StartOver) return Step::StartOver;
  }
}

Bkhdisk::Step Bkhdisk::copyTable(bool subdirectory) {
  table_.storeEndRecord();
  if (table_.count == 0) {
    log_.writeNoFiles(directoryName_.data());
    return Step::Go;
  }
  sortFileTable(table_);
  table_.readSlot = 0;
  while (nextFileRecord(table_, record_))
    if (copyRecord(subdirectory) == Step::StartOver) return Step::StartOver;
  return Step::Go;
}

// One file onto the diskette in A, through as many diskettes as it takes.
Bkhdisk::Step Bkhdisk::copyRecord(bool subdirectory) {
  const char* bareName = reinterpret_cast<const char*>(record_.data());
  copy_.setInputPath(subdirectory ? pathPrefix_.data() : "", bareName);
  copy_.setOutputPath("", bareName);
  CopyOutcome outcome = copy_.copyFile(*this);
  if (outcome == CopyOutcome::Stopped) endRun();
  if (outcome == CopyOutcome::Failed) return promptB();
  ++totals_.totalFiles;
  totals_.fileBytes = 0;
  showDiskStatus(false);
  log_.writeLogText(copy_.state().inputPath.data());
  log_.writeLogText("\r\n");
  namesOnDiskette_.push_back(record_);
  ++totals_.fileNumber;
  return Step::Go;
}

void Bkhdisk::allThrough() {
  paintPanel(frame_, pc_.bios(), kFramedPanel69);
  lineStart("***   backup is all through        ***");
  lineStart("***   press enter for statistics   ***");
  console_.readReply();
  endRun();
}

void Bkhdisk::showSearchError(DosError error, const char* pattern) {
  paintPanel(frame_, pc_.bios(), kFramedPanel69);
  showDosError(console_, DosErrorStyle::Flush, error);
  console_.indentCursor();
  console_.writeText("* no files on find first * ");
  console_.indentCursor();
  console_.writeText(pattern);
}

// Esc ends the run; any other key starts over.
Bkhdisk::Step Bkhdisk::promptA() {
  lineStart(kPromptText);
  if (console_.readReply() == kEsc) endRun();
  return Step::StartOver;
}

// 'c' starts over; any other key ends the run.
Bkhdisk::Step Bkhdisk::promptB() {
  lineStart(kPromptText);
  console_.writeText("  ");
  if (console_.readReply() != 'c') endRun();
  return Step::StartOver;
}

void Bkhdisk::startOver() {
  buffer_.freeWorkBuffer();
  log_.closeLog();
}

void Bkhdisk::endRun() {
  context_.restoreDirectory();
  buffer_.freeWorkBuffer();
  if (log_.open()) showStatistics();
  frame_.exitProgram();
}

// The closing title block, then the box shown and logged line by line,
// the log closed, the box printed.
void Bkhdisk::showStatistics() {
  log_.writeLogTitle(volumeName_);
  statistics_.setTotalBytes(totals_.totalBytes);
  statistics_.setTotalFiles(totals_.totalFiles);
  paintPanel(frame_, pc_.bios(), kPlainPanel38);
  console_.writeText("\r\n\n");
  for (int line = 0; line < kStatisticsLines; ++line) {
    console_.indentCursor();
    console_.writeText(statistics_.line(line));
    log_.writeLogText(statistics_.line(line));
  }
  log_.closeLog();
  if (printer_.checkPrinter()) {
    printer_.showPrinterError();
  } else {
    for (int line = 0; line < kStatisticsLines; ++line) printer_.printText(statistics_.line(line));
  }
  pc_.bios().setCursorPosition(0, 23, 2);
  console_.writeText("* press 'f' when finished viewing *");
  console_.writeText("  ");
  console_.readReply();
}

bool Bkhdisk::askForDiskette(bool afterNoRoom) {
  if (afterNoRoom) showDiskStatus(true);
  progressDrawn_ = statusDrawn_ = false;
  totals_.fileNumber = 1;
  blankDisketteFields();
  totals_.disketteBytes = totals_.fileBytes = 0;
  namesOnDiskette_.clear();
  ++totals_.disketteNumber;
  decimalLong(totals_.disketteNumber, insertLine_.data() + kInsertNumberAt, 2);
  lineStart(insertLine_.data());
  console_.indentCursor();
  console_.writeText(kContinuePrompt);
  for (int count = 0; count < kBeeps; ++count) beep();
  return console_.readReply() != kEsc;
}

// One bell on the screen at once, then a pause measured on the DOS clock.
void Bkhdisk::beep() {
  pc_.dos().displayOutput(kBell);
  pc_.present();
  int start = hundredthsOfDay(pc_.dos().getTime());
  while (true) {
    int elapsed = (hundredthsOfDay(pc_.dos().getTime()) - start + kHundredthsPerDay) % kHundredthsPerDay;
    if (elapsed >= kBeepPauseHundredths) break;
  }
}

bool Bkhdisk::eraseWithQuestion() {
  if (eraseOutputDiskette(pc_.dos())) return true;
  lineStart(kNoFilesOnOutput);
  return console_.readReply() == 'c';
}

void Bkhdisk::blankDisketteFields() {
  std::fill_n(statusLine_.data() + kStatusDisketteAt, 2, ' ');
  std::fill_n(statusLine_.data() + kStatusFileAt, 3, ' ');
  std::fill_n(statusLine_.data() + kStatusBytesLast - 9, 10, ' ');
  std::fill_n(tooManyLine_.data() + kTooManySoFarAt, 3, ' ');
}

void Bkhdisk::showDiskStatus(bool fullForm) {
  BiosServices& bios = pc_.bios();
  if (!fullForm && !statusDrawn_) {
    drawBox(bios, Box{22, 1, 24, 61, kStatusBoxAttribute});
    statusDrawn_ = true;
    bios.setCursorPosition(0, 22, 1);
  }
  std::memcpy(statusLine_.data() + kStatusDisketteAt, insertLine_.data() + kInsertNumberAt, 2);
  decimalLong(totals_.fileNumber, statusLine_.data() + kStatusFileAt, 3);
  putWithCommas(totals_.disketteBytes, statusLine_.data() + kStatusBytesLast);
  if (!fullForm) {
    bios.setCursorPosition(0, 23, 3);
    console_.writeText(statusLine_.data());
    bios.setCursorPosition(0, 23, 65);
    return;
  }
  console_.indentCursor();
  console_.writeText(statusLine_.data());
  putWithCommas(totals_.totalBytes, totalBytesLine_.data() + kTotalBytesLast);
  lineStart(totalBytesLine_.data());
  decimalLong(totals_.totalFiles, totalFilesLine_.data() + kTotalFilesAt, kTotalFilesWidth);
  lineStart(totalFilesLine_.data());
}

// Before the copy is created: the entry limit of the diskette, and a bare
// name that an earlier file put on it (a second copy would replace it).
bool Bkhdisk::roomForFile() {
  if (totals_.entryLimit <= totals_.fileNumber) {
    showTooManyFiles();
    return false;
  }
  if (nameOnDiskette()) {
    showNameOnDiskette();
    return false;
  }
  return true;
}

bool Bkhdisk::nameOnDiskette() const {
  const char* name = reinterpret_cast<const char*>(record_.data());
  return std::any_of(namesOnDiskette_.begin(), namesOnDiskette_.end(), [name](const FileRecord& copied) {
    return std::strncmp(reinterpret_cast<const char*>(copied.data()), name, kRecordNameBytes) == 0;
  });
}

void Bkhdisk::showTooManyFiles() {
  paintPanel(frame_, pc_.bios(), kFramedPanel69);
  decimalLong(totals_.entryLimit, tooManyLine_.data() + kTooManyLimitAt, 3);
  decimalLong(totals_.fileNumber, tooManyLine_.data() + kTooManySoFarAt, 3);
  lineStart(tooManyLine_.data());
  lineStart(kNotEnoughRoom);
  console_.indentCursor();
  console_.writeText(kInputLabel);
  console_.writeText(copy_.state().inputPath.data());
}

void Bkhdisk::showNameOnDiskette() {
  paintPanel(frame_, pc_.bios(), kFramedPanel69);
  lineStart(kNameOnDiskette);
  console_.indentCursor();
  console_.writeText(kInputLabel);
  console_.writeText(copy_.state().inputPath.data());
}

void Bkhdisk::showProgress() {
  BiosServices& bios = pc_.bios();
  if (!progressDrawn_) {
    paintPanel(frame_, bios, kPlainPanel59);
    progressDrawn_ = true;
  }
  const std::string blanks(kPathColumns, ' ');
  auto field = [&](uint8_t row, uint8_t labelColumn, const char* label, uint8_t column, const char* path) {
    bios.setCursorPosition(0, row, labelColumn);
    console_.writeText(label);
    bios.setCursorPosition(0, row, column);
    console_.writeText(blanks.c_str());
    bios.setCursorPosition(0, row, column);
    console_.writeText(path);
  };
  field(3, 3, "* backing up :  ", 18, copy_.state().inputPath.data());
  bios.setCursorPosition(0, 6, 3);
  console_.writeText(inputDriveLine_.data());
  field(8, 3, "* input file name = ", 23, copy_.state().inputPath.data());
  bios.setCursorPosition(0, 11, 3);
  console_.writeText(outputDriveLine_.data());
  field(13, 3, "* output file name = ", 24, copy_.state().outputPath.data());
}

bool Bkhdisk::chunkWritten(uint16_t bytes) {
  totals_.totalBytes += bytes;
  totals_.disketteBytes += bytes;
  totals_.fileBytes += bytes;
  return true;
}

// The partial copy is gone: its bytes leave the counters; the next diskette
// is asked for, erased and headed in the log. A stop ends the run.
bool Bkhdisk::nextDiskette() {
  totals_.totalBytes -= totals_.fileBytes;
  totals_.disketteBytes -= totals_.fileBytes;
  totals_.fileBytes = 0;
  lineStart(kInsertNext);
  if (!askForDiskette(true)) endRun();
  if (!eraseWithQuestion()) endRun();
  log_.writeLogDiskHeader(totals_.disketteNumber);
  return true;
}

void Bkhdisk::endOfFile() {
  BiosServices& bios = pc_.bios();
  bios.setCursorPosition(0, 16, 3);
  console_.writeText("* backed  up :  ");
  bios.setCursorPosition(0, 16, 18);
  console_.writeText(std::string(kPathColumns, ' ').c_str());
  bios.setCursorPosition(0, 16, 18);
  console_.writeText(copy_.state().inputPath.data());
  decimalLong(totals_.fileBytes, bytesLine_.data() + kBytesAt, kBytesWidth);
  bios.setCursorPosition(0, 18, 3);
  console_.writeText(bytesLine_.data());
  bios.setCursorPosition(0, 18, 36);
  console_.writeText(std::string(15, ' ').c_str());
  bios.setCursorPosition(0, 18, 36);
  console_.writeText(copy_.state().outputPath.data());
}

}  // namespace zel
