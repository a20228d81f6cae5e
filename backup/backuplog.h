#pragma once
// The backup log "x:\qav.log" that bkhdisk keeps on the drive it backs up:
// title blocks, a heading for every diskette and directory, one line per
// file copied, and the statistics box at the end. Every write is made only
// while the log is open; a failed write is not looked at.
#include <array>
#include <cstdint>

#include "diskinfo/volumename.h"
#include "runtime/runtime.h"

namespace zel {

// The statistics of one cycle, shown, logged and printed at the end of a
// logged run: 16 lines of 34 characters, each with its line end.
inline constexpr int kStatisticsLines = 16;
inline constexpr int kStatisticsLineBytes = 34 + 3 + 1;  // CR LF (LF) and the zero

class StatisticsBox {
 public:
  StatisticsBox();
  void setDrive(char letter);
  void setDate(const char* mmddyy);       // 8 characters
  void setTimeStarted(const char* time);  // 8 characters, hh:mm:ss
  void setTimeEnded(const char* time);
  void setTotalBytes(uint32_t bytes);  // with thousands commas
  void setTotalFiles(uint16_t files);
  void setFloppies(uint16_t diskette);
  const char* line(int index) const { return lines_[index].data(); }

 private:
  void put(int line, const char* text, int width);
  std::array<std::array<char, kStatisticsLineBytes>, kStatisticsLines> lines_{};
};

// The 10-character field ending at `target` (its last position) from the
// 8-character right-aligned decimal field ending at `source`: digits copied
// from the right in groups of three, a comma before each further group;
// "12345678" becomes "12,345,678", a number below 1000 gets no comma.
void withThousandsCommas(const char* source, char* target);

class BackupLog {
 public:
  // All outlive the log; `errorPanel` shows a failed create.
  BackupLog(Services& pc, Console& console, Frame& frame, StatisticsBox& statistics, const Panel& errorPanel);

  // The name's first character becomes the drive's letter ('c' to 'f').
  void setDrive(uint8_t drive);
  // Creates (or replaces) the log. On failure shows the panel with the DOS
  // error and the log file name; the log stays closed.
  bool createLog();
  bool open() const { return open_; }
  // The ASCIIZ text at the end of the log.
  void writeLogText(const char* text);
  // The title block with `volume` and a fresh stamp, whose time becomes the
  // statistics' time ended.
  void writeLogTitle(const VolumeName& volume);
  // The heading of diskette `diskette`, which becomes the statistics'
  // number of floppies.
  void writeLogDiskHeader(uint16_t diskette);
  // The line for a directory with no files: its first 8 characters.
  void writeNoFiles(const char* directoryName);
  void closeLog();
  const char* fileName() const { return fileName_; }

 private:
  Services& pc_;
  Console& console_;
  Frame& frame_;
  StatisticsBox& statistics_;
  const Panel& errorPanel_;
  uint8_t drive_ = 2;
  uint16_t handle_ = 0;
  bool open_ = false;
  char fileName_[11] = "x:\\qav.log";
};

}  // namespace zel
