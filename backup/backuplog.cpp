#include "backup/backuplog.h"

#include <cstring>

namespace zel {
namespace {

constexpr uint8_t kNormalAttributes = 0;
constexpr int kStatisticsField = 22;

// The box in code page 437 double and single lines; the fields from column 22.
constexpr const char* kStatisticsText[kStatisticsLines] = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n",
    "\xBA   Q A V   S T A T I S T I C S  \xBA\r\n",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xB6\r\n",
    "\xBA  drive backed up  = x          \xBA\r\n",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xB6\r\n",
    "\xBA  date of backup   = mm/dd/yy   \xBA\r\n",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xB6\r\n",
    "\xBA  time started     = hh:mm:ss   \xBA\r\n",
    "\xBA  time ended       = hh:mm:ss   \xBA\r\n",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xB6\r\n",
    "\xBA  total bytes      = 12,345,678 \xBA\r\n",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xB6\r\n",
    "\xBA  total files      = 12345      \xBA\r\n",
    "\xC7\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xB6\r\n",
    "\xBA  total floppies   = xx         \xBA\r\n",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n\n",
};
constexpr int kDriveLine = 3, kDateLine = 5, kStartedLine = 7, kEndedLine = 8;
constexpr int kBytesLine = 10, kFilesLine = 12, kFloppiesLine = 14;

constexpr char kTitleStart[] = "\r\n\n";
constexpr char kTitle[] = "<=======   B A C K U P   H A R D   D I S K   L O G   F I L E    =======>\r\n\n";
constexpr char kVolumeTemplate[] = "*   volume name =            \r\n\n";
constexpr int kVolumeField = 18;
constexpr char kStampTemplate[] = "*                                      \r\n\n";
constexpr int kStampField = 4;
constexpr int kStampTimeAt = 27;  // "date = mm/dd/yy     time = hh:mm:ss"
constexpr char kHeadingTemplate[] = "path\\file name.........                       ( diskette #    )\r\n\n";
constexpr int kHeadingField = 59;
constexpr char kNoFilesTemplate[] = "*** there are no files in sub directory         \r\n\n";
constexpr int kNoFilesField = 40, kNoFilesWidth = 8;

}  // namespace

void withThousandsCommas(const char* source, char* target) {
  for (int group = 0; group < 3; ++group) {
    int digits = group == 2 ? 2 : 3;
    if (group > 0) {
      if (*source == ' ') return;
      *target-- = ',';
    }
    for (int digit = 0; digit < digits; ++digit) *target-- = *source--;
  }
}

StatisticsBox::StatisticsBox() {
  for (int index = 0; index < kStatisticsLines; ++index)
    std::memcpy(lines_[index].data(), kStatisticsText[index], std::strlen(kStatisticsText[index]));
}

void StatisticsBox::put(int line, const char* text, int width) {
  std::memcpy(lines_[line].data() + kStatisticsField, text, static_cast<size_t>(width));
}

void StatisticsBox::setDrive(char letter) { put(kDriveLine, &letter, 1); }
void StatisticsBox::setDate(const char* mmddyy) { put(kDateLine, mmddyy, 8); }
void StatisticsBox::setTimeStarted(const char* time) { put(kStartedLine, time, 8); }
void StatisticsBox::setTimeEnded(const char* time) { put(kEndedLine, time, 8); }

void StatisticsBox::setTotalBytes(uint32_t bytes) {
  char digits[8], field[10];
  std::memset(field, ' ', sizeof field);
  decimalLong(bytes, digits, 8);
  withThousandsCommas(digits + 7, field + 9);
  put(kBytesLine, field, 10);
}

void StatisticsBox::setTotalFiles(uint16_t files) {
  char field[5];
  decimalLong(files, field, 5);
  put(kFilesLine, field, 5);
}

void StatisticsBox::setFloppies(uint16_t diskette) {
  char field[2];
  decimalLong(diskette, field, 2);
  put(kFloppiesLine, field, 2);
}

BackupLog::BackupLog(Services& pc, Console& console, Frame& frame, StatisticsBox& statistics, const Panel& errorPanel)
    : pc_(pc), console_(console), frame_(frame), statistics_(statistics), errorPanel_(errorPanel) {}

void BackupLog::setDrive(uint8_t drive) {
  drive_ = drive;
  fileName_[0] = static_cast<char>('a' + drive);
}

bool BackupLog::createLog() {
  pc_.dos().selectDrive(drive_);
  DosResult<uint16_t> created = pc_.dos().createFile(fileName_, kNormalAttributes);
  open_ = created.ok();
  if (!open_) {
    paintPanel(frame_, pc_.bios(), errorPanel_);
    showDosError(console_, DosErrorStyle::Flush, created.error);
    console_.indentCursor();
    console_.writeText("* log file name = ");
    console_.writeText(fileName_);
    return false;
  }
  handle_ = created.value;
  return true;
}

void BackupLog::writeLogText(const char* text) {
  if (!open_) return;
  pc_.dos().selectDrive(drive_);
  // A failed or short write (a full disk) leaves the text out of the log;
  // the backup goes on, as the log is its by-product.
  pc_.dos()
      .writeFile(handle_, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text), std::strlen(text)))
      .ignore();
}

void BackupLog::writeLogTitle(const VolumeName& volume) {
  if (!open_) return;
  char volumeLine[sizeof kVolumeTemplate], stampLine[sizeof kStampTemplate];
  std::memcpy(volumeLine, kVolumeTemplate, sizeof volumeLine);
  std::memcpy(volumeLine + kVolumeField, volume.data(), volume.size());
  std::memcpy(stampLine, kStampTemplate, sizeof stampLine);
  fillDateTimeStamp(pc_.dos(), stampLine + kStampField);
  statistics_.setTimeEnded(stampLine + kStampField + kStampTimeAt);
  writeLogText(kTitleStart);
  writeLogText(kTitle);
  writeLogText("\r\n");
  writeLogText(volumeLine);
  writeLogText(stampLine);
}

void BackupLog::writeLogDiskHeader(uint16_t diskette) {
  if (!open_) return;
  char heading[sizeof kHeadingTemplate];
  std::memcpy(heading, kHeadingTemplate, sizeof heading);
  decimalLong(diskette, heading + kHeadingField, 2);
  statistics_.setFloppies(diskette);
  writeLogText("\r\n\n");
  writeLogText(heading);
}

void BackupLog::writeNoFiles(const char* directoryName) {
  if (!open_) return;
  char line[sizeof kNoFilesTemplate];
  std::memcpy(line, kNoFilesTemplate, sizeof line);
  std::memcpy(line + kNoFilesField, directoryName, kNoFilesWidth);
  writeLogText("\r\n");
  writeLogText(line);
}

void BackupLog::closeLog() {
  if (!open_) return;
  pc_.dos().selectDrive(drive_);
  // Reported nowhere, as the program's rules have it: the diskettes are made
  // and the statistics are shown and printed whatever the log's fate.
  pc_.dos().closeFile(handle_).ignore();
  open_ = false;
}

}  // namespace zel
