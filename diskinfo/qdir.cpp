#include "diskinfo/qdir.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/disklayout.h"
#include "base/littleendian.h"

namespace zel {
namespace {

constexpr BannerVariant kBanner{"\r\n\n", 0, false, 40, 8, "Quick Directory List", "\r\n\n", true};
constexpr Panel kPanel{PanelKind::Framed, {1, 1, 14, 59, 0x1E}};
constexpr DirectoryContextVariant kContext{"<=== current directory path error ===>  \r\n\n"};

constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kDownScan = 0x50, kUpScan = 0x48, kPgDnScan = 0x51, kPgUpScan = 0x49;
constexpr uint16_t kSearchAttributes = 0x3E;  // hidden, system, volume label, directory, archive
constexpr int kPageLines = 12;
constexpr int kSortKeyBytes = 16;  // name, the blanks after it, extension
constexpr int kLineMaximum = kTypedNameBytes + 1;
constexpr uint8_t kEndMarkerByte = 0xFF;

// Columns of a DirectoryListLine.
constexpr int kNameAt = 0, kExtensionAt = 12, kTimeAt = 20, kDateAt = 30, kSizeAt = 42, kAttributeAt = 52;
constexpr int kNameCharacters = 8, kExtensionCharacters = 3, kSizeColumns = 6;
constexpr char kSubdirectoryMark[] = "[sdir]";

constexpr char kDrivePrompt[] = "*  select drive - ( a, b, c, d, e, f ), or esc to stop : ";
constexpr char kDirectoryPrompt[] = "*  key enter for root directory, or name of sub directory : ";
constexpr char kRootPathError[] = "<=== root directory path error ===>  ";
constexpr char kTooManyFiles[] = "* too many files in directory - limit is 512 * ";
constexpr char kNoFiles[] = "* no files in directory * ";
constexpr char kStatisticsPrompt[] = "* Enter to list directory statistics, Esc to stop : ";
constexpr char kContinuePrompt[] = "* Enter to continue, Esc to stop : ";
constexpr char kErrorPrompt[] = "* key 'c' to continue, esc to stop : ";
constexpr char kDirectoryNameLabel[] = "* directory name = ";
constexpr char kColumnTitles[] = "file        file     last       last        file  file";
constexpr char kColumnNames[] = "name........ext......time.......date........size..attr";
constexpr char kPageKeys[] = "[ \x19 = next line, \x18 = last line, PgDn = next page, PgUp = last page ]";
constexpr char kStopHint[] = "[   Press Esc to Stop   ]";

constexpr const char* kLegend[] = {
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF \r\n",
    "\xB3  file attribute legend:                                               \xB3 \r\n",
    "\xB3  00 = read/write, 01 = read only, 02 = hidden file, 04 = system file, \xB3 \r\n",
    "\xB3  08 = volume ID, 10 = sub directory, 20 = archive record              \xB3 \r\n",
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9 \r\n\n",
};

// The text before each statistics field and the field's width.
struct StatisticsLine {
  const char* text;
  int width;
};
constexpr StatisticsLine kStatistics[] = {
    {"total bytes allocated ................. ", 8},  {"total bytes used ...................... ", 8},
    {"total bytes free ...................... ", 8},  {"total bytes this directory.............  ", 7},
    {"total bytes allocated this directory...  ", 7}, {"total entry count .....................     ", 4},
};

// Two decimal digits with a leading zero, through the BCD table.
void twoDigits(unsigned value, uint8_t* at) {
  std::array<char, 2> digits = hexByte(BcdTable[value % 100]);
  at[0] = static_cast<uint8_t>(digits[0]);
  at[1] = static_cast<uint8_t>(digits[1]);
}

// A DOS time as "hh:mm".
void fillTime(uint16_t time, uint8_t* at) {
  twoDigits(time >> 11, at);
  at[2] = ':';
  twoDigits((time >> 5) & 0x3F, at + 3);
}

// A DOS date as "mm/dd/yy", the year modulo 100.
void fillDate(uint16_t date, uint8_t* at) {
  twoDigits((date >> 5) & 0x0F, at);
  at[2] = '/';
  twoDigits(date & 0x1F, at + 3);
  at[5] = '/';
  twoDigits(1980 + (date >> 9), at + 6);
}

bool isEndMarker(const DirectoryListLine& line) { return line[kListLineBytes - 1] == kEndMarkerByte; }

}  // namespace

Qdir::Qdir(Services& pc)
    : pc_(pc), console_(pc), frame_(pc, console_), banner_(kBanner), context_(pc, console_, kContext) {}

void Qdir::run() {
  frame_.saveScreen();
  frame_.readColourConfig();
  context_.saveDirectory();
  frame_.keepCursorShape();
  while (true) onePass();
}

void Qdir::onePass() {
  frame_.paintBackground();
  frame_.stampBanner(banner_);
  for (DirectoryListLine& line : list_) line.fill(' ');
  entryCount_ = 0;
  totals_ = {};
  frame_.showBanner(banner_);
  chooseDrive();
  readClusterSize();
  if (chooseDirectory() && collectEntries()) {
    listAndReport();
  } else {
    askAfterError();
  }
}

// "a" to "f" select A to F, Esc ends, any other key selects C.
void Qdir::chooseDrive() {
  console_.indentCursor();
  console_.writeText(kDrivePrompt);
  uint8_t reply = console_.readReply();
  if (reply == kEsc) end();
  drive_ = reply >= 'a' && reply <= 'f' ? static_cast<uint8_t>(reply - 'a') : 2;
}

// The boot sector's read is not looked at: after a failure the cluster size
// comes from whatever the buffer held.
void Qdir::readClusterSize() {
  pc_.dos().selectDrive(drive_);
  lookupVolumeName(pc_.dos(), findArea_, volumeName_);
  readBootSector(pc_.dos(), drive_, bootSector_);
  clusterBytes_ =
      static_cast<uint16_t>(bootSector_[bpb::kSectorsPerCluster] * load16(bootSector_, bpb::kBytesPerSector));
}

bool Qdir::chooseDirectory() {
  console_.showMessageLine("\r\n\n", kDirectoryPrompt);
  lineBuffer_.maximum = kLineMaximum;
  console_.readLine(lineBuffer_, std::span<char>(typedName_.data(), kTypedNameBytes), FieldFill::Zeros);
  directoryName_.fill(' ');
  char letter = static_cast<char>('A' + drive_);
  if (lineBuffer_.count == 0) {
    std::memcpy(directoryName_.data(), "root", 4);
    char rootPath[] = {letter, ':', '\\', '\0'};
    if (!pc_.dos().changeDirectory(rootPath).ok()) {
      showErrorBox(kRootPathError);
      return false;
    }
    std::snprintf(pattern_.data(), pattern_.size(), "%c:*.*", letter);
  } else {
    std::copy_n(typedName_.begin(), std::min<int>(lineBuffer_.count, kDirectoryNameBytes), directoryName_.begin());
    std::snprintf(pattern_.data(), pattern_.size(), "%c:/%s/*.*", letter, typedName_.data());
  }
  return true;
}

// False after an error box: a failed first search, 512 entries, or none.
bool Qdir::collectEntries() {
  pc_.dos().setTransferArea(findArea_.bytes);
  DosStatus found = pc_.dos().findFirst(pattern_.data(), kSearchAttributes);
  if (!found.ok()) {
    showDosErrorBox(found.error);
    return false;
  }
  while (found.ok()) {
    addListLine();
    if (entryCount_ == kListSlots) {
      showErrorBox(kTooManyFiles);
      return false;
    }
    std::fill_n(findArea_.bytes.begin() + FindArea::kName, FindArea::kNameBytes, ' ');
    found = pc_.dos().findNext();
  }
  if (entryCount_ == 0) {
    showErrorBox(kNoFiles);
    return false;
  }
  return true;
}

void Qdir::addListLine() {
  const auto& area = findArea_.bytes;
  uint8_t attribute = area[FindArea::kAttribute];
  if ((attribute & 0x0F) == attr::kVolumeLabel) {
    copyVolumeName(findArea_, volumeName_);
    return;
  }
  const uint8_t* name = &area[FindArea::kName];
  if (name[0] == '.') return;
  DirectoryListLine& line = list_[entryCount_];
  size_t at = 0;
  for (; at < kNameCharacters && name[at] != '\0' && name[at] != '.'; ++at) line[kNameAt + at] = name[at];
  while (at < FindArea::kNameBytes && name[at] != '\0' && name[at] != '.') ++at;
  if (at < FindArea::kNameBytes && name[at] == '.') {
    ++at;
    for (int index = 0; index < kExtensionCharacters && at < FindArea::kNameBytes && name[at] != '\0'; ++index)
      line[kExtensionAt + index] = name[at++];
  }
  fillTime(load16(area, find::kTime), &line[kTimeAt]);
  fillDate(load16(area, find::kDate), &line[kDateAt]);
  uint32_t sizeBytes = load32(area, find::kSize);
  if (attribute == attr::kDirectory) {
    std::memcpy(&line[kSizeAt], kSubdirectoryMark, kSizeColumns);
  } else {
    decimalLong(sizeBytes, reinterpret_cast<char*>(&line[kSizeAt]), kSizeColumns);
  }
  std::array<char, 2> digits = hexByte(attribute);
  line[kAttributeAt] = static_cast<uint8_t>(digits[0]);
  line[kAttributeAt + 1] = static_cast<uint8_t>(digits[1]);
  line[kListLineBytes - 2] = '\r';
  line[kListLineBytes - 1] = '\n';
  totals_.sizeBytes += sizeBytes;
  // A cluster size of 0 (an unreadable boot sector) counts the plain size.
  uint32_t clusters = clusterBytes_ == 0 ? 0 : (sizeBytes + clusterBytes_ - 1) / clusterBytes_;
  totals_.allocatedBytes += clusterBytes_ == 0 ? sizeBytes : clusters * clusterBytes_;
  ++entryCount_;
}

void Qdir::listAndReport() {
  list_[entryCount_].fill(kEndMarkerByte);
  std::stable_sort(list_.begin(), list_.begin() + entryCount_,
                   [](const DirectoryListLine& a, const DirectoryListLine& b) {
                     return std::memcmp(a.data(), b.data(), kSortKeyBytes) < 0;
                   });
  if (!showListPages()) end();
  console_.writeText("\r\n");
  moveRight(14);
  console_.writeText(kStatisticsPrompt);
  if (console_.readReply() != kEnter) end();
  showDirectoryStatistics();
  console_.writeText("\r\n");
  moveRight(16);
  console_.writeText(kContinuePrompt);
  if (console_.readReply() != kEnter) end();
}

bool Qdir::showListPages() {
  int pageStart = 0;
  while (true) {
    showPageHeader();
    int shown = showPage(pageStart);
    if (shown < kPageLines) return true;
    console_.writeText("\r\n");
    moveRight(6);
    console_.writeText(kPageKeys);
    console_.writeText("\r\n");
    moveRight(25);
    console_.writeText(kStopHint);
    int next = nextPageStart(pageStart, shown);
    if (next < 0) return false;
    pageStart = next;
  }
}

void Qdir::showPageHeader() {
  frame_.paintBackground();
  std::array<char, kDateTimeStampBytes + 1> stamp{};
  fillDateTimeStamp(pc_.dos(), stamp.data());
  pc_.bios().setCursorPosition(0, 2, 3);
  console_.writeText(stamp.data());
  std::string title = std::string(13, ' ') + "directory list ( drive " + static_cast<char>('A' + drive_) + " )";
  console_.writeText(title.c_str());
  console_.writeText("\r\n\n");
  moveRight(11);
  std::string names = "* volume name = " + std::string(volumeName_.begin(), volumeName_.end()) + "   " +
                      kDirectoryNameLabel + std::string(directoryName_.begin(), directoryName_.end());
  console_.writeText(names.c_str());
  console_.writeText("\r\n\n");
  moveRight(13);
  console_.writeText(kColumnTitles);
  console_.writeText("\r\n");
  moveRight(13);
  console_.writeText(kColumnNames);
  console_.writeText("\r\n\n");
  moveRight(13);
}

int Qdir::showPage(int pageStart) {
  int shown = 0;
  for (int index = pageStart; shown < kPageLines && !isEndMarker(list_[index]); ++index, ++shown) {
    std::array<char, kListLineBytes + 1> text{};
    std::memcpy(text.data(), list_[index].data(), kListLineBytes);
    console_.writeText(text.data());
    moveRight(13);
  }
  return shown;
}

// The page start after one key; -1 for Esc.
int Qdir::nextPageStart(int pageStart, int shown) {
  uint8_t key = pc_.dos().directInputNoEcho();
  if (key == kEsc) return -1;
  if (key == 'p') return std::max(pageStart - 1, 0);
  if (key != 0) return pageStart + 1;
  switch (pc_.dos().directInputNoEcho()) {
    case kUpScan:
      return std::max(pageStart - 1, 0);
    case kPgDnScan:
      return pageStart + shown;
    case kPgUpScan:
      return std::max(pageStart - kPageLines, 0);
    case kDownScan:
    default:
      return pageStart + 1;
  }
}

// A failed free-space call leaves its figures at 0.
void Qdir::showDirectoryStatistics() {
  frame_.paintBackground();
  console_.writeText("\r\n\n");
  DiskFree free = pc_.dos().diskFree(static_cast<uint8_t>(drive_ + 1)).value;
  uint32_t clusterBytes = static_cast<uint32_t>(free.sectorsPerCluster) * free.bytesPerSector;
  const uint32_t values[] = {
      free.totalClusters * clusterBytes,
      static_cast<uint32_t>(free.totalClusters - free.freeClusters) * clusterBytes,
      free.freeClusters * clusterBytes,
      totals_.sizeBytes,
      totals_.allocatedBytes,
      entryCount_,
  };
  console_.writeText("\r\n");
  for (const char* line : kLegend) {
    console_.indentCursor();
    console_.writeText(line);
  }
  console_.writeText("\r\n");
  for (size_t index = 0; index < std::size(kStatistics); ++index) {
    std::string line = kStatistics[index].text + std::string(kStatistics[index].width, ' ') + "\r\n";
    size_t fieldEnd = std::strlen(kStatistics[index].text) + kStatistics[index].width;
    decimalLong(values[index], line.data() + fieldEnd - kStatistics[index].width, kStatistics[index].width);
    // A figure of more digits than its field (a big disk's, up to 2 GB)
    // runs left over the blank and the dots before it, so that every digit
    // shows.
    std::string digits = std::to_string(values[index]);
    if (digits.size() > static_cast<size_t>(kStatistics[index].width))
      line.replace(fieldEnd - digits.size(), digits.size(), digits);
    console_.indentCursor();
    console_.writeText(line.c_str());
  }
}

// The framed panel, then the message from row 3, column 3.
void Qdir::showErrorBox(const char* message) {
  paintPanel(frame_, pc_.bios(), kPanel);
  console_.showMessageLine("\r\n\n", message);
}

void Qdir::showDosErrorBox(DosError error) {
  paintPanel(frame_, pc_.bios(), kPanel);
  showDosError(console_, DosErrorStyle::Flush, error);
}

// Esc ends the program, any other key starts a new pass.
void Qdir::askAfterError() {
  std::string line = kDirectoryNameLabel + std::string(directoryName_.begin(), directoryName_.end());
  console_.showMessageLine("\r\n", line.c_str());
  console_.showMessageLine("\r\n\n", kErrorPrompt);
  if (console_.readReply() == kEsc) end();
}

void Qdir::moveRight(int columns) {
  CursorInfo cursor = pc_.bios().readCursor(0);
  pc_.bios().setCursorPosition(0, cursor.row, static_cast<uint8_t>(cursor.column + columns));
}

void Qdir::end() {
  context_.restoreDirectory();
  frame_.exitProgram();
}

}  // namespace zel
